#include "appendfilter.h"

#include "terminalbox.h"

namespace {
constexpr char16_t Backspace = 8;
constexpr char16_t LineFeed = 10;
constexpr char16_t CarriageReturn = 13;

bool isFiltered(char16_t c)
{
    return c == Backspace || c == LineFeed || c == CarriageReturn;
}

// The three control passes in one sweep. A backspace takes away the character kept
// just before it, whatever it is; one at the head of the text erases the box's last
// character instead, however many there are. Line feeds are dropped and each
// carriage return is followed by a line feed, both after the backspaces.
// Returns whether a backspace reached the head of the text.
bool filterControls(QString &data)
{
    const char16_t *in = reinterpret_cast<const char16_t *>(data.constData());
    const qsizetype size = data.size();
    qsizetype first = 0;
    while (first < size && !isFiltered(in[first]))
        ++first;
    if (first == size)
        return false;

    char16_t *kept = reinterpret_cast<char16_t *>(data.data()); // detaches only here
    qsizetype length = first;
    bool headErased = false;
    qsizetype returns = 0;
    qsizetype feeds = 0;
    for (qsizetype i = first; i < size; ++i) {
        const char16_t c = kept[i];
        if (c == Backspace) {
            if (length == 0) {
                headErased = true;
                continue;
            }
            --length;
            if (kept[length] == CarriageReturn)
                --returns;
            else if (kept[length] == LineFeed)
                --feeds;
            continue;
        }
        if (c == CarriageReturn)
            ++returns;
        else if (c == LineFeed)
            ++feeds;
        kept[length++] = c;
    }

    if (returns == 0 && feeds == 0) {
        data.truncate(length);
        return headErased;
    }
    QString out;
    out.resize(length - feeds + returns);
    char16_t *o = reinterpret_cast<char16_t *>(out.data());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t c = kept[i];
        if (c == LineFeed)
            continue;
        *o++ = c;
        if (c == CarriageReturn)
            *o++ = LineFeed;
    }
    data = std::move(out);
    return headErased;
}
}

void AppendFilter::ShowData(TerminalBox &Term, QString &Data)
{
    TermSize = Term.length();
    if (TermSize > SizeCap) {
        // Cut whole blocks at the count, whatever lies there, even between CR and LF;
        // as many as bring the box back under the cap. One block a call would let a
        // stream of chunks longer than a block grow the box without end.
        const qint32 blocks = (TermSize - SizeCap + TrimBlock - 1) / TrimBlock;
        Term.setCursorPosition(0);
        Term.setSelectionLength(blocks * TrimBlock);
        Term.replaceSelection(QString());
        TermSize = Term.length();
    }
    Term.setCursorPosition(TermSize);

    const bool headErased = filterControls(Data);
    // Each control pass ends on a search that finds nothing.
    ScanPos = 0;
    if (headErased && TermSize > 0) {
        Term.setCursorPosition(TermSize - 1);
        Term.setSelectionLength(1);
    }

    Term.replaceSelection(Data);
    Term.setCursorPosition(Term.length());
}
