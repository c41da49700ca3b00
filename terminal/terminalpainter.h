#pragma once

#include "wraplayout.h"

#include <QColor>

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

    const TerminalEditor &m_editor;
    const WrapLayout &m_layout;
    const CharMetrics &m_metrics;
};
