/*
 * Breaks lines into visual rows and maps between row numbers and text positions. The changing
 * calls only cut back what is known of a line and mark it dirty; update() then lays the dirty
 * lines and rebuilds m_rowBefore, the running row count that row() and rowOf() search. Each buffer
 * change has to reach follow() in order, because m_lines is matched to the buffer by index alone.
 */
#include "wraplayout.h"

#include "charmetrics.h"

#include <algorithm>

void WrapLayout::reset(int lineCount)
{
    m_lines.assign(size_t(std::max(1, lineCount)), LineRows());
    m_dirty = true;
}

void WrapLayout::setWidth(qreal width)
{
    width = std::max<qreal>(1, width);
    if (width == m_width)
        return;
    m_width = width;
    invalidateAll();
}

void WrapLayout::invalidateAll()
{
    for (LineRows &rows : m_lines) {
        rows.valid = 0;
        rows.dirty = true;
    }
    m_dirty = true;
}

void WrapLayout::follow(const TextBuffer::LineChange &change)
{
    LineRows &first = m_lines[size_t(change.firstLine)];
    // Several edits may come before one update(), so the shortest prefix that survived them all
    // counts.
    first.valid = std::min(first.valid, change.keptPrefix);
    first.dirty = true;
    const auto at = m_lines.begin() + change.firstLine + 1;
    if (change.removedLines == change.insertedLines) {
        for (int i = 0; i < change.insertedLines; ++i)
            at[i] = LineRows();
    } else {
        m_lines.erase(at, at + change.removedLines);
        // erase() invalidated `at`, so the place is worked out anew.
        m_lines.insert(m_lines.begin() + change.firstLine + 1, size_t(change.insertedLines), LineRows());
    }
    m_dirty = true;
}

void WrapLayout::layLine(LineRows &rows, const QChar *chars, int length, const CharMetrics &metrics) const
{
    const int from = std::min(rows.valid, length);
    // A row starting at `from` might now fit on the row before: lay that one again too.
    while (rows.starts.size() > 1 && rows.starts.back() >= from)
        rows.starts.pop_back();
    // With starts {0, 3, 6} and from 3, both 6 and 3 are dropped; laying resumes in row 0 with
    // characters 0 to 2 already measured.
    int rowStart = rows.starts.back();
    qreal used = 0;
    for (int i = rowStart; i < from; ++i)
        used += metrics.advance(chars, i, length);
    for (int i = from; i < length; ++i) {
        const qreal w = metrics.advance(chars, i, length);
        // A zero-width mark stays with the character before it, and a row takes at least one
        // character even if that is wider than the view.
        if (w > 0 && used + w > m_width && i > rowStart) {
            rows.starts.push_back(i);
            rowStart = i;
            used = w;
        } else {
            used += w;
        }
    }
    rows.valid = length;
    rows.dirty = false;
}

void WrapLayout::update(const TextBuffer &buffer, const CharMetrics &metrics)
{
    if (!m_dirty)
        return;
    const QChar *text = buffer.text().constData();
    m_rowBefore.resize(m_lines.size() + 1);
    int total = 0;
    for (size_t line = 0; line < m_lines.size(); ++line) {
        LineRows &rows = m_lines[line];
        if (rows.dirty) {
            const int start = buffer.lineStart(int(line));
            layLine(rows, text + start, buffer.lineEnd(int(line)) - start, metrics);
        }
        m_rowBefore[line] = total;
        total += int(rows.starts.size());
    }
    m_rowBefore.back() = total;
    m_dirty = false;
}

WrapLayout::Row WrapLayout::row(const TextBuffer &buffer, int index) const
{
    const auto it = std::upper_bound(m_rowBefore.begin(), m_rowBefore.end() - 1, index);
    const int line = int(it - m_rowBefore.begin()) - 1;
    const LineRows &rows = m_lines[size_t(line)];
    const size_t k = size_t(index - m_rowBefore[size_t(line)]);
    const int lineStart = buffer.lineStart(line);
    Row r;
    r.line = line;
    r.start = lineStart + rows.starts[k];
    r.end = k + 1 < rows.starts.size() ? lineStart + rows.starts[k + 1] : buffer.lineEnd(line);
    return r;
}

int WrapLayout::rowOf(const TextBuffer &buffer, int position) const
{
    const int line = buffer.lineAt(position);
    const LineRows &rows = m_lines[size_t(line)];
    const int offset = position - buffer.lineStart(line);
    // A position on a row's start belongs to that row: starts {0, 80} and offset 80 give the
    // second row.
    const auto it = std::upper_bound(rows.starts.begin(), rows.starts.end(), offset);
    return m_rowBefore[size_t(line)] + int(it - rows.starts.begin()) - 1;
}
