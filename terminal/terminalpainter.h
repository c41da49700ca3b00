#pragma once

#include "glyphatlas.h"
#include "wraplayout.h"

#include <QColor>
#include <QImage>

class CharMetrics;
class QPainter;
class QPointF;
class QRect;
class QRegion;
class TerminalEditor;

// Draws an editor's rows as the layout wraps them, with its selection and caret, and
// answers where a position sits in a row and which position sits at an x.
class TerminalPainter
{
public:
    static constexpr int Margin = 3; // pixels

    struct Colors
    {
        QColor text;
        QColor base;
        QColor highlight;
        QColor highlightText;
    };

    TerminalPainter(const TerminalEditor &editor, const WrapLayout &layout, const CharMetrics &metrics)
        : m_editor(editor)
        , m_layout(layout)
        , m_metrics(metrics)
    {
    }

    // Paints the region rect by rect, with `firstRow` at the top of the view.
    void paint(QPainter &painter, const QRegion &region, int firstRow, const Colors &colors, bool caretVisible) const;

    // Pixels from the row's text start to the position's left edge.
    qreal xInRow(const WrapLayout::Row &row, int position) const;
    // The position whose left half holds x (pixels from the row's text start).
    int positionInRow(const WrapLayout::Row &row, qreal x) const;

private:
    void paintRow(QPainter &painter, const WrapLayout::Row &row, int top, const QRect &area, const Colors &colors,
                  bool caretVisible) const;
    void drawRun(QPainter &painter, const QChar *chars, int count, const QPointF &origin) const;
    // Puts a row of plain, unselected characters together on m_row, `band` being the
    // part of the row to paint; false when the row needs the painter's own drawing.
    bool composeRow(const WrapLayout::Row &row, const QRect &band) const;
    void drawCaret(QPainter &painter, const WrapLayout::Row &row, int top, const QColor &color) const;

    const TerminalEditor &m_editor;
    const WrapLayout &m_layout;
    const CharMetrics &m_metrics;
    mutable GlyphAtlas m_atlas;
    mutable QImage m_row; // one row as composeRow() puts it together
};
