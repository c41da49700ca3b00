/*
 * Keeps the text and a sorted list of line starts in step, so that finding a line is a binary
 * search. The list's first entry stays 0, and each later one is the position just after a CR LF.
 * An edit looks for pairs only around its own place and shifts the starts behind it.
 */
#include "textbuffer.h"

#include <algorithm>

int TextBuffer::lineEnd(int line) const
{
    const size_t next = size_t(line) + 1;
    // The last line has no pair to leave out.
    return next < m_lineStarts.size() ? m_lineStarts[next] - 2 : length();
}

int TextBuffer::lineAt(int position) const
{
    const auto it = std::upper_bound(m_lineStarts.begin(), m_lineStarts.end(), position);
    return int(it - m_lineStarts.begin()) - 1;
}

bool TextBuffer::isLineBreakAt(int position) const
{
    return position >= 0 && position + 1 < length() && m_text.at(position) == u'\r'
        && m_text.at(position + 1) == u'\n';
}

TextBuffer::LineChange TextBuffer::replace(int position, int removed, QStringView inserted)
{
    LineChange change;
    // Taken before the text and the starts change.
    change.firstLine = lineAt(position);
    change.keptPrefix = position - m_lineStarts[size_t(change.firstLine)];

    m_text.replace(position, removed, inserted.data(), inserted.size());
    const int added = int(inserted.size());
    const int delta = added - removed;

    // Only a pair whose CR sits in [position - 1, position + removed - 1] can have been
    // touched; a line start is the position after the pair.
    const auto lo = std::lower_bound(m_lineStarts.begin(), m_lineStarts.end(), position + 1);
    const auto hi = std::upper_bound(lo, m_lineStarts.end(), position + removed + 1);
    const size_t loIndex = size_t(lo - m_lineStarts.begin());
    change.removedLines = int(hi - lo);
    for (auto it = hi; it != m_lineStarts.end(); ++it)
        *it += delta;

    std::vector<int> fresh;
    // Scanning from one before the edit finds a pair made across its edge, such as LF inserted
    // after a lone CR. The second bound keeps cr + 1 inside the text.
    const int last = std::min(position + added - 1, length() - 2);
    const QChar *chars = m_text.constData();
    for (int cr = std::max(0, position - 1); cr <= last; ++cr) {
        if (chars[cr] == u'\r' && chars[cr + 1] == u'\n')
            fresh.push_back(cr + 2);
    }
    change.insertedLines = int(fresh.size());

    if (change.removedLines == 0 && fresh.empty())
        return change;
    m_lineStarts.erase(m_lineStarts.begin() + ptrdiff_t(loIndex), m_lineStarts.begin() + ptrdiff_t(loIndex) + change.removedLines);
    m_lineStarts.insert(m_lineStarts.begin() + ptrdiff_t(loIndex), fresh.begin(), fresh.end());
    return change;
}
