#include "terminalpainter.h"

#include "charmetrics.h"
#include "controlglyph.h"
#include "terminaleditor.h"

#include <QGlyphRun>
#include <QPainter>
#include <QRegion>
#include <QVarLengthArray>

#include <algorithm>

void TerminalPainter::paint(QPainter &painter, const QRegion &region, int firstRow, const Colors &colors,
                            bool caretVisible) const
{
    painter.setFont(m_metrics.font());
    const int height = int(m_metrics.lineHeight());
    const TextBuffer &buffer = m_editor.buffer();
    const bool composing = GlyphAtlas::composesFor(painter);
    if (composing) {
        m_atlas.setFont(m_metrics.rawFont(), m_metrics.ascent(), height);
        m_atlas.setColors(colors.text, colors.base);
    }
    // Rect by rect, so that a narrow change at the end of a row draws only that part.
    // A region of one rect is the paint's own clip already; another clip on top of it
    // would only be state to set up again.
    const bool oneRect = region.rectCount() == 1;
    for (const QRect &area : region) {
        if (!oneRect)
            painter.setClipRect(area);
        const int first = firstRow + std::max(0, (area.top() - Margin) / height);
        const int last = std::max(first, std::min(m_layout.rowCount(), firstRow + (area.bottom() - Margin) / height + 1));
        // What no row covers: the margin above, the empty part below the text.
        const int rowsTop = Margin + (first - firstRow) * height;
        const int rowsBottom = Margin + (last - firstRow) * height;
        if (rowsTop > area.top())
            painter.fillRect(QRect(area.left(), area.top(), area.width(), rowsTop - area.top()) & area, colors.base);
        if (rowsBottom <= area.bottom())
            painter.fillRect(QRect(area.left(), rowsBottom, area.width(), area.bottom() + 1 - rowsBottom), colors.base);
        // Composed rows cover their band; the others get their base now and their text
        // after every band is in place, so that what a drawn row spills into a
        // neighbour lands on top.
        QVarLengthArray<int, 64> drawnRows;
        for (int index = first; index < last; ++index) {
            const int top = Margin + (index - firstRow) * height;
            const WrapLayout::Row row = m_layout.row(buffer, index);
            const QRect band = QRect(area.left(), top, area.width(), height) & area;
            if (composing && composeRow(row, QRect(area.left(), top, area.width(), height))) {
                painter.drawImage(band.topLeft(), m_row, QRect(0, band.top() - top, band.width(), band.height()));
                if (caretVisible)
                    drawCaret(painter, row, top, colors.text);
            } else {
                painter.fillRect(band, colors.base);
                drawnRows.append(index);
            }
        }
        for (int index : drawnRows)
            paintRow(painter, m_layout.row(buffer, index), Margin + (index - firstRow) * height, area, colors, caretVisible);
    }
}

bool TerminalPainter::composeRow(const WrapLayout::Row &row, const QRect &band) const
{
    const int selFrom = m_editor.selStart();
    const int selTo = m_editor.selEnd();
    // A selection reaching the row, or its line end, is the painter's to draw.
    if (selTo > selFrom && selFrom < row.end + 2 && selTo > row.start)
        return false;
    if (m_row.width() < band.width() || m_row.height() != band.height())
        m_row = QImage(std::max(band.width(), m_row.width()), band.height(), QImage::Format_RGB32);
    m_row.fill(m_atlas.base());
    const QChar *text = m_editor.buffer().text().constData() + row.start;
    const int length = row.end - row.start;
    // Glyphs that start this far left of the band may still reach into it.
    const qreal reach = 2 * m_metrics.cellWidth(); // pixels
    // Viewport and device differ by whole pixels, so the quarters agree.
    m_atlas.startRow(m_row, band.left());
    qreal x = Margin;
    for (int i = 0; i < length && x <= band.right() + 1; ++i) {
        const quint32 glyph = m_metrics.plainGlyph(text[i]);
        if (glyph == 0)
            return false;
        if (text[i] != u' ' && x > band.left() - reach)
            m_atlas.draw(glyph, x);
        x += m_metrics.advance(text, i, length);
    }
    return true;
}

void TerminalPainter::drawCaret(QPainter &painter, const WrapLayout::Row &row, int top, const QColor &color) const
{
    const int active = m_editor.active();
    const int lineEnd = m_editor.buffer().lineEnd(row.line);
    if (active >= row.start && (active < row.end || (row.end == lineEnd && active <= lineEnd + 1)))
        painter.fillRect(QRectF(Margin + xInRow(row, active), top, 1, m_metrics.lineHeight()), color);
}

void TerminalPainter::paintRow(QPainter &painter, const WrapLayout::Row &row, int top, const QRect &area,
                               const Colors &colors, bool caretVisible) const
{
    const TextBuffer &buffer = m_editor.buffer();
    const int selFrom = m_editor.selStart();
    const int selTo = m_editor.selEnd();
    const qreal height = m_metrics.lineHeight();
    const qreal baseline = top + m_metrics.ascent();
    const QChar *text = buffer.text().constData();
    const int length = row.end - row.start;
    auto isSelected = [&](int i) { return i >= selFrom && i < selTo; };

    // Runs of ordinary characters are drawn as one text; a control character gets its
    // glyph; anything outside the area is skipped, so its text is never shaped.
    qreal x = Margin;
    int runStart = row.start;
    qreal runX = x;
    auto flush = [&](int end) {
        if (end > runStart) {
            const bool selected = isSelected(runStart);
            if (selected)
                painter.fillRect(QRectF(runX, top, x - runX, height), colors.highlight);
            painter.setPen(selected ? colors.highlightText : colors.text);
            drawRun(painter, text + runStart, end - runStart, QPointF(runX, baseline));
        }
        runStart = end;
        runX = x;
    };
    int stop = row.end;
    for (int i = row.start; i < row.end; ++i) {
        if (x > area.right() + 1) {
            stop = i;
            break;
        }
        const QChar c = text[i];
        const bool control = CharMetrics::isControl(c);
        const qreal w = m_metrics.advance(text + row.start, i - row.start, length);
        if (x + w < area.left()) {
            // Left of the area (the marks on such a character included).
            x += w;
            runStart = i + 1;
            runX = x;
            continue;
        }
        if (control || isSelected(i) != isSelected(runStart))
            flush(i);
        x += w;
        if (control) {
            const QRectF cell(x - w, top, w, height);
            if (isSelected(i))
                painter.fillRect(cell, colors.highlight);
            ControlGlyph::draw(painter, cell, c, isSelected(i) ? colors.highlightText : colors.text);
            runStart = i + 1;
            runX = x;
        }
    }
    flush(stop);

    const int lineEnd = buffer.lineEnd(row.line);
    const bool endsLine = row.end == lineEnd;
    if (stop == row.end && endsLine && lineEnd < buffer.length() && lineEnd < selTo && lineEnd + 2 > selFrom)
        painter.fillRect(QRectF(x, top, m_metrics.cellWidth() / 2, height), colors.highlight);
    if (caretVisible)
        drawCaret(painter, row, top, colors.text);
}

void TerminalPainter::drawRun(QPainter &painter, const QChar *chars, int count, const QPointF &origin) const
{
    // Characters that need no shaping go out as glyphs at the positions the layout
    // measured; text shaping would cost more than the rest of a row's paint. Blanks
    // leave no ink and are left out: records are padded with them into columns, and
    // each glyph drawn costs a cache lookup and a blend.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(count);
    positions.reserve(count);
    qreal x = origin.x();
    for (int i = 0; i < count; ++i) {
        const quint32 glyph = m_metrics.plainGlyph(chars[i]);
        if (glyph == 0) {
            painter.drawText(origin, QString::fromRawData(chars, count));
            return;
        }
        if (chars[i] != u' ') {
            glyphs.append(glyph);
            positions.append(QPointF(x, origin.y()));
        }
        x += m_metrics.advance(chars, i, count);
    }
    if (glyphs.isEmpty())
        return;
    QGlyphRun run;
    run.setRawFont(m_metrics.rawFont());
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(), run);
}

qreal TerminalPainter::xInRow(const WrapLayout::Row &row, int position) const
{
    const QChar *chars = m_editor.text().constData() + row.start;
    const int length = row.end - row.start;
    const int upTo = std::clamp(position - row.start, 0, length);
    qreal x = 0;
    for (int i = 0; i < upTo; ++i)
        x += m_metrics.advance(chars, i, length);
    return x;
}

int TerminalPainter::positionInRow(const WrapLayout::Row &row, qreal x) const
{
    const QChar *chars = m_editor.text().constData() + row.start;
    const int length = row.end - row.start;
    qreal left = 0;
    for (int i = 0; i < length; ++i) {
        const qreal w = m_metrics.advance(chars, i, length);
        if (w > 0 && x < left + w / 2)
            return row.start + i;
        left += w;
    }
    // Past the end of a wrapped row, stay on it: the next row starts at row.end.
    const bool wrapped = row.end < m_editor.buffer().lineEnd(row.line);
    return wrapped ? std::max(row.start, m_editor.previousPosition(row.end)) : row.end;
}
