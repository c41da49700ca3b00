#pragma once

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

// Pixels where one label differs from another, each as its own paint draws it, in
// device pixels, after the window has painted what changed; -1 when they cannot be
// compared.
inline int pixelsUnlike(QWidget *label, QWidget *reference)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const QImage one = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage other = reference->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (one.size() != other.size() || one.isNull())
        return -1;
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            differing += one.pixel(x, y) != other.pixel(x, y);
    return differing;
}
