#pragma once

#include <QByteArrayView>

#include <cstdint>
#include <vector>

// Where the lines of a day file start, built from its bytes as they are appended, and
// how many records it holds. A line ends at CR LF, a lone CR or a lone LF; a run of
// more than MaxLineBytes without one is cut into lines of that length, so that a
// line can always be read and drawn whole. Empty lines are left out: most are the
// line break the capture adds after a record that ended with its own, which the
// channel's box never showed. A record is a line with text in it (anything but
// blanks and tabs).
class LineIndex
{
public:
    static constexpr qsizetype MaxLineBytes = 2048; // bytes

    // CountOnly keeps no line starts, for counting the records of a large file.
    enum class Keep { Lines, CountOnly };
    explicit LineIndex(Keep keep = Keep::Lines)
        : m_keepLines(keep == Keep::Lines)
    {
    }

    // Bytes that continue those appended so far; a CR at the end of one piece and an
    // LF at the head of the next are one line break.
    void append(QByteArrayView bytes);
    void clear();

    qint64 size() const { return m_size; } // bytes appended
    // Lines, the last one included even when no line break ends it (yet) or it is
    // empty: an empty file has one empty line.
    qsizetype lineCount() const { return m_lineCount; }
    // The queries below need the lines kept.
    qint64 lineStart(qsizetype line) const { return m_starts[size_t(line)]; }
    // Where the line's content ends, before its line break.
    qint64 lineEnd(qsizetype line) const;
    // The line that holds the byte at this offset (a line break, and the empty lines
    // left out after it, belong to the line before).
    qsizetype lineAt(qint64 offset) const;
    qint64 records() const { return m_records + (m_openHasText ? 1 : 0); }
    // Bytes of the longest closed line's content, for a view's width.
    qsizetype longestLine() const { return m_longest; }

private:
    void closeLine(qint64 contentEnd, int breakLength, bool isBreak);

    static_assert(MaxLineBytes <= 0xFFFF, "a line's length fits its 16 bits");

    bool m_keepLines = true;
    std::vector<qint64> m_starts{ 0 }; // only the last line's while counting only
    std::vector<std::uint16_t> m_lengths; // content bytes of each closed line
    qsizetype m_lineCount = 1;
    qsizetype m_longest = 0;             // bytes
    qint64 m_size = 0;                  // bytes
    qint64 m_records = 0;               // closed records
    bool m_openHasText = false;         // the open line (cut parts included) holds text
    bool m_pendingCR = false;           // the last byte closed a line with a CR
};
