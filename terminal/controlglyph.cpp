/*
 * Draws one mark per call inside a cell: a bent arrow for CR, a down arrow for LF, a crossed box
 * for any other code. The shapes are laid out from one inset rectangle, so they scale with the
 * cell, and the painter's state is put back at the end.
 */
#include "controlglyph.h"

#include <QPainter>
#include <QPainterPath>

namespace ControlGlyph {

void draw(QPainter &painter, const QRectF &cell, QChar c, const QColor &color)
{
    // The inset keeps the mark apart from its neighbours: a cell 10 wide and 20 high leaves a box
    // 7 by 11.
    const QRectF box = cell.adjusted(cell.width() * 0.15, cell.height() * 0.25, -cell.width() * 0.15,
                                     -cell.height() * 0.2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    const qreal midX = box.center().x();
    const qreal midY = box.center().y();
    switch (c.unicode()) {
    case u'\r': { // a return arrow: down the right side, then left
        QPainterPath path;
        path.moveTo(box.right(), box.top());
        path.lineTo(box.right(), midY);
        path.lineTo(box.left(), midY);
        path.moveTo(box.left() + box.width() / 3, midY - box.height() / 4);
        path.lineTo(box.left(), midY);
        path.lineTo(box.left() + box.width() / 3, midY + box.height() / 4);
        painter.drawPath(path);
        break;
    }
    case u'\n': { // a down arrow
        QPainterPath path;
        path.moveTo(midX, box.top());
        path.lineTo(midX, box.bottom());
        // The head rises by half the box's width, so both strokes run at 45 degrees whatever the
        // cell's proportions.
        path.moveTo(box.left(), box.bottom() - box.width() / 2);
        path.lineTo(midX, box.bottom());
        path.lineTo(box.right(), box.bottom() - box.width() / 2);
        painter.drawPath(path);
        break;
    }
    default: // any other control: a hollow box crossed once
        painter.drawRect(box);
        painter.drawLine(box.bottomLeft(), box.topRight());
        break;
    }
    painter.restore();
}

}
