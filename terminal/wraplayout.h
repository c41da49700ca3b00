#pragma once

#include "textbuffer.h"

#include <vector>

class CharMetrics;

// Where the lines of a TextBuffer wrap at a given width, kept line by line: an edit
// only lays out again the lines it touched, from the first row it changed, and the
// work is done when someone asks (before painting), not at each edit.
class WrapLayout
{
public:
    // A visual row: the characters [start, end) of the text.
    struct Row
    {
        int line = 0;
        int start = 0;
        int end = 0;
    };

    void reset(int lineCount);
    void setWidth(qreal width); // pixels
    qreal width() const { return m_width; }
    void invalidateAll();
    void follow(const TextBuffer::LineChange &change);
    bool isDirty() const { return m_dirty; }

    // Lays out what changed; the queries below need it.
    void update(const TextBuffer &buffer, const CharMetrics &metrics);

    int rowCount() const { return m_rowBefore.empty() ? 0 : m_rowBefore.back(); }
    Row row(const TextBuffer &buffer, int index) const;
    int rowOf(const TextBuffer &buffer, int position) const;
    int firstRowOfLine(int line) const { return m_rowBefore[size_t(line)]; }

private:
    struct LineRows
    {
        std::vector<int> starts{ 0 }; // row starts, relative to the line's start
        int valid = 0;                // characters whose placement still stands
        bool dirty = true;
    };

    void layLine(LineRows &rows, const QChar *chars, int length, const CharMetrics &metrics) const;

    std::vector<LineRows> m_lines{ 1 };
    std::vector<int> m_rowBefore{ 0, 1 }; // rows before each line, then the total
    qreal m_width = 1;                    // pixels
    bool m_dirty = true;
};
