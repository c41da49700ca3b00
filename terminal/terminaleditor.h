#pragma once

#include "textbuffer.h"

#include <QString>
#include <QStringView>

#include <algorithm>
#include <cstdlib>
#include <utility>

// The box's text with its caret and selection, and what each editing key would do
// to them. It knows nothing of pixels or widgets, so it can be driven alone.
class TerminalEditor
{
public:
    // One edit a key asks for: `removed` characters at `position` give way to
    // `inserted`, and the caret then stands at `caretAfter`.
    struct Edit
    {
        int position = 0;
        int removed = 0;
        QString inserted;
        int caretAfter = 0;
    };

    const TextBuffer &buffer() const { return m_buffer; }
    const QString &text() const { return m_buffer.text(); }
    int length() const { return m_buffer.length(); }

    int anchor() const { return m_anchor; } // the fixed end of the selection
    int active() const { return m_active; } // the moving end, where the caret is drawn
    int selStart() const { return std::min(m_anchor, m_active); }
    int selLength() const { return std::abs(m_anchor - m_active); }
    int selEnd() const { return selStart() + selLength(); }
    QString selectedText() const { return text().mid(selStart(), selLength()); }

    // The caret keys that move along the text (rows are the box's, which knows the
    // layout), and where one takes the caret: the selection's anchor stays when it
    // extends; Left and Right that do not extend first collapse a selection to its
    // own side.
    enum class Move { Left, Right, WordLeft, WordRight, LineStart, LineEnd, TextStart, TextEnd };
    struct Caret
    {
        int position = 0;
        bool extend = false;
    };
    Caret moving(Move move, bool extend) const;

    // Changes the text only; the caret and selection stay as numbers until select().
    TextBuffer::LineChange replace(int position, int removed, QStringView inserted)
    {
        return m_buffer.replace(position, removed, inserted);
    }
    void select(int anchor, int active)
    {
        m_anchor = anchor;
        m_active = active;
    }

    // One caret step: a CR LF pair and a surrogate pair are stepped over whole.
    int nextPosition(int position) const;
    int previousPosition(int position) const;
    // Ctrl+Left and Ctrl+Right: to the start of this or the previous word, past the
    // end of this word and the gap after it.
    int wordStart(int position) const;
    int wordEnd(int position) const;
    // The word around a position, [first, second); empty between words.
    std::pair<int, int> wordAround(int position) const;

    // What typing text, Backspace or Delete does to the selection or at the caret.
    Edit typing(QStringView inserted) const;
    Edit erasingBackward() const;
    Edit erasingForward() const;
    // A key's character code: 8 erases backward, 13 breaks the line, others type.
    Edit typingCode(quint16 code) const;

    // Clipboard text in the box's own form: other programs break lines with LF alone,
    // the box with CR LF.
    static QString fromClipboard(const QString &text);

private:
    TextBuffer m_buffer;
    int m_anchor = 0;
    int m_active = 0;
};
