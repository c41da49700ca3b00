#pragma once

#include <QChar>
#include <QColor>
#include <QRectF>

class QPainter;

// Draws a control character that the text keeps (a lone CR or LF, a tab, an escape...)
// as a small visible mark filling one character cell.
namespace ControlGlyph {
void draw(QPainter &painter, const QRectF &cell, QChar c, const QColor &color);
}
