#pragma once

#include <QString>
#include <QStringView>

#include <vector>

// The box's text with an index of its lines. A line ends at a CR LF pair; a lone CR
// or LF is an ordinary character of its line.
class TextBuffer
{
public:
    // What one edit did to the lines, so that a layout can follow it line by line.
    struct LineChange
    {
        int firstLine = 0;     // first line whose content changed (its start did not move)
        int keptPrefix = 0;    // characters at the head of that line left as they were
        int removedLines = 0;  // lines after firstLine that merged into it
        int insertedLines = 0; // lines after firstLine that the edit created
    };

    const QString &text() const { return m_text; }
    int length() const { return int(m_text.size()); }
    QChar at(int position) const { return m_text.at(position); }

    // Replaces `removed` characters at `position` by `inserted` (which must not view
    // this buffer's own text).
    LineChange replace(int position, int removed, QStringView inserted);

    int lineCount() const { return int(m_lineStarts.size()); }
    int lineStart(int line) const { return m_lineStarts[size_t(line)]; }
    // Where the line's content ends, before its CR LF.
    int lineEnd(int line) const;
    int lineLength(int line) const { return lineEnd(line) - lineStart(line); }
    // The line holding a position; a position between CR and LF belongs to the line
    // the pair ends.
    int lineAt(int position) const;

    bool isLineBreakAt(int position) const;

private:
    QString m_text;
    std::vector<int> m_lineStarts{ 0 };
};
