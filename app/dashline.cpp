/*
 * Draws a one-pixel dash-dot-dot line across the widget at half its height and lets mouse events
 * pass through it.
 */
#include "dashline.h"

#include <QPainter>

DashLine::DashLine(const QColor &color, QWidget *parent)
    : QWidget(parent)
    , m_color(color)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void DashLine::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QPen pen(m_color, 1, Qt::DashDotDotLine);
    painter.setPen(pen);
    const int y = height() / 2;
    painter.drawLine(0, y, width(), y);
}
