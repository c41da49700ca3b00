#pragma once

#include "controlfactory.h"
#include "formlook.h"
#include "testenvironment.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QWidget>

#include <memory>

// Pixels where one image differs from another; -1 when they cannot be compared.
inline int imagesUnlike(const QImage &first, const QImage &second)
{
    const QImage one = first.convertToFormat(QImage::Format_RGB32);
    const QImage other = second.convertToFormat(QImage::Format_RGB32);
    if (one.size() != other.size() || one.isNull())
        return -1;
    int differing = 0;
    for (int y = 0; y < one.height(); ++y)
        for (int x = 0; x < one.width(); ++x)
            differing += one.pixel(x, y) != other.pixel(x, y);
    return differing;
}

// Pixels where one label differs from another, each as its own paint draws it, in
// device pixels, after the window has painted what changed; -1 when they cannot be
// compared.
inline int pixelsUnlike(QWidget *label, QWidget *reference)
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return imagesUnlike(label->grab().toImage(), reference->grab().toImage());
}

// Two labels of one look, one above the other on a host in the form's face, in a store
// of their own: the first of the given kind, the second a plain QLabel. Sizes in twips.
struct LabelPair
{
    LabelPair(ControlFactory::Look look, ControlFactory::LabelKind kind, const QString &text, int width, int height)
    {
        FormLook::applyTo(host.get());
        host->resize(width / 15 + 80, 2 * height / 15 + 60);
        look.kind = kind;
        made = ControlFactory::label(host.get(), QStringLiteral("made"), text, 150, 150, width, height, look);
        look.kind = ControlFactory::LabelKind::Plain;
        plain = ControlFactory::label(host.get(), QStringLiteral("plain"), text, 150, 300 + height, width, height, look);
    }

    TestEnvironment env;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    QLabel *made = nullptr;
    QLabel *plain = nullptr;
};
