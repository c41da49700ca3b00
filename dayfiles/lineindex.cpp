#include "lineindex.h"

#include <algorithm>
#include <cstring>

namespace {
bool hasText(const char *from, const char *to)
{
    for (const char *p = from; p < to; ++p) {
        if (*p != ' ' && *p != '\t')
            return true;
    }
    return false;
}

// The next byte at or after `from` equal to `c`, or `end`; `cached` keeps the last
// answer, so that a byte that does not occur is not searched for again at every line.
const char *nextOf(char c, const char *from, const char *end, const char *&cached)
{
    if (cached < from) {
        const void *found = std::memchr(from, c, size_t(end - from));
        cached = found ? static_cast<const char *>(found) : end;
    }
    return cached;
}
}

void LineIndex::clear()
{
    *this = LineIndex(m_keepLines ? Keep::Lines : Keep::CountOnly);
}

qint64 LineIndex::lineEnd(qsizetype line) const
{
    if (size_t(line) + 1 >= m_starts.size())
        return std::max(m_size, m_starts.back());
    return m_starts[size_t(line)] + m_lengths[size_t(line)];
}

qsizetype LineIndex::lineAt(qint64 offset) const
{
    const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
    return std::max<qsizetype>(0, qsizetype(after - m_starts.begin()) - 1);
}

void LineIndex::closeLine(qint64 contentEnd, int breakLength, bool isBreak)
{
    const qint64 start = m_starts.back();
    const qint64 next = contentEnd + breakLength;
    if (isBreak) {
        if (m_openHasText)
            ++m_records;
        m_openHasText = false;
    }
    const qsizetype length = qsizetype(contentEnd - start);
    m_longest = std::max(m_longest, length);
    if (length > 0)
        ++m_lineCount;
    if (length > 0 && m_keepLines) {
        m_lengths.push_back(std::uint16_t(length));
        m_starts.push_back(next);
    } else {
        // An empty line is left out; counting keeps only where the open line starts.
        m_starts.back() = next;
    }
}

void LineIndex::append(QByteArrayView bytes)
{
    const char *const begin = bytes.data();
    const char *const end = begin + bytes.size();
    const qint64 base = m_size;
    m_size += bytes.size();
    const char *p = begin;
    if (m_pendingCR && p < end) {
        m_pendingCR = false;
        if (*p == '\n') {
            // The LF finishes the CR that closed the line before.
            ++m_starts.back();
            ++p;
        }
    }
    const char *cr = begin - 1;
    const char *lf = begin - 1;
    while (p < end) {
        const char *stop = std::min(nextOf('\r', p, end, cr), nextOf('\n', p, end, lf));
        // Content up to the break, cut where the line grows too long.
        for (;;) {
            const qint64 lineStart = m_starts.back();
            const qint64 room = lineStart + MaxLineBytes - (base + (p - begin));
            if (stop - p <= room)
                break;
            const char *cut = p + room;
            if (!m_openHasText)
                m_openHasText = hasText(p, cut);
            closeLine(base + (cut - begin), 0, false);
            p = cut;
        }
        if (!m_openHasText)
            m_openHasText = hasText(p, stop);
        if (stop == end)
            break;
        int length = 1;
        if (*stop == '\r') {
            if (stop + 1 < end && stop[1] == '\n')
                length = 2;
            else if (stop + 1 == end)
                m_pendingCR = true;
        }
        closeLine(base + (stop - begin), length, true);
        p = stop + length;
    }
}
