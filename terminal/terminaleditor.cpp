/*
 * Works out caret steps, word bounds and edits from the buffer and the selection, and changes
 * neither. A Caret or an Edit is only an answer: the text moves when the caller passes it to
 * replace(), the caret when it calls select(). Key codes and erasing a selection all end in
 * typing(), so replacing the selection is decided in one place.
 */
#include "terminaleditor.h"

#include "keycodes.h"

namespace {
// Marks count, so combining vowel and tone signs do not split a word. Surrogates, CR and LF do
// not, which lets the loops over word characters step by one.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c.isMark() || c == u'_';
}
}

int TerminalEditor::nextPosition(int position) const
{
    const int length = m_buffer.length();
    if (position >= length)
        return length;
    // In "a", CR, LF, "b" the step from 1 goes to 3; from 2, inside the pair, the plain step below
    // also reaches 3.
    if (m_buffer.isLineBreakAt(position))
        return position + 2;
    if (m_buffer.at(position).isHighSurrogate() && position + 1 < length && m_buffer.at(position + 1).isLowSurrogate())
        return position + 2;
    return position + 1;
}

int TerminalEditor::previousPosition(int position) const
{
    if (position <= 0)
        return 0;
    if (position >= 2 && m_buffer.isLineBreakAt(position - 2))
        return position - 2;
    if (position >= 2 && m_buffer.at(position - 1).isLowSurrogate() && m_buffer.at(position - 2).isHighSurrogate())
        return position - 2;
    return position - 1;
}

int TerminalEditor::wordStart(int position) const
{
    // Gap first, then word: in "ab  cd" position 4 goes back to 2 and then to 0. Line breaks are
    // gap, so the search crosses lines.
    while (position > 0 && !isWordChar(m_buffer.at(position - 1)))
        position = previousPosition(position);
    while (position > 0 && isWordChar(m_buffer.at(position - 1)))
        --position;
    return position;
}

int TerminalEditor::wordEnd(int position) const
{
    const int length = m_buffer.length();
    while (position < length && isWordChar(m_buffer.at(position)))
        ++position;
    while (position < length && !isWordChar(m_buffer.at(position)))
        position = nextPosition(position);
    return position;
}

std::pair<int, int> TerminalEditor::wordAround(int position) const
{
    int start = position;
    int end = position;
    // Looking left as well finds a word that ends at the position: in "ab cd", 2 gives { 0, 2 }.
    while (start > 0 && isWordChar(m_buffer.at(start - 1)))
        --start;
    while (end < m_buffer.length() && isWordChar(m_buffer.at(end)))
        ++end;
    return { start, end };
}

TerminalEditor::Caret TerminalEditor::moving(Move move, bool extend) const
{
    const bool sideways = move == Move::Left || move == Move::Right || move == Move::WordLeft || move == Move::WordRight;
    // With 3 to 7 selected, Left lands on 3 and Right on 7, without a further step.
    if (sideways && !extend && selLength() > 0)
        return { move == Move::Left || move == Move::WordLeft ? selStart() : selEnd(), false };
    const int line = m_buffer.lineAt(m_active);
    switch (move) {
    case Move::Left:
        return { previousPosition(m_active), extend };
    case Move::Right:
        return { nextPosition(m_active), extend };
    case Move::WordLeft:
        return { wordStart(m_active), extend };
    case Move::WordRight:
        return { wordEnd(m_active), extend };
    case Move::LineStart:
        return { m_buffer.lineStart(line), extend };
    case Move::LineEnd:
        return { m_buffer.lineEnd(line), extend };
    case Move::TextStart:
        return { 0, extend };
    case Move::TextEnd:
        return { m_buffer.length(), extend };
    }
    return { m_active, extend };
}

TerminalEditor::Edit TerminalEditor::typing(QStringView inserted) const
{
    // With 1 to 3 selected, typing "x" gives position 1, removed 2 and caret 2.
    const int start = selStart();
    return { start, selLength(), inserted.toString(), start + int(inserted.size()) };
}

TerminalEditor::Edit TerminalEditor::erasingBackward() const
{
    if (selLength() > 0)
        return typing(QStringView());
    // At position 0 this gives an edit that removes nothing.
    const int from = previousPosition(m_active);
    return { from, m_active - from, QString(), from };
}

TerminalEditor::Edit TerminalEditor::erasingForward() const
{
    if (selLength() > 0)
        return typing(QStringView());
    return { m_active, nextPosition(m_active) - m_active, QString(), m_active };
}

TerminalEditor::Edit TerminalEditor::typingCode(quint16 code) const
{
    if (code == KeyCodes::Backspace)
        return erasingBackward();
    if (code == KeyCodes::Enter)
        return typing(u"\r\n");
    // The view points at a local; typing() copies it into the Edit before it goes.
    const QChar c(code);
    return typing(QStringView(&c, 1));
}

QString TerminalEditor::fromClipboard(const QString &text)
{
    QString converted;
    converted.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // The check reads the source, not the result, so LF LF becomes two full pairs, while an
        // existing CR LF stays as it is.
        if (c == u'\n' && (i == 0 || text.at(i - 1) != u'\r'))
            converted += u'\r';
        converted += c;
    }
    return converted;
}
