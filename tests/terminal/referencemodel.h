#pragma once

#include <QString>

#include <algorithm>

// The append steps written out literally on a plain string, 1-based searches, copies
// and all: slow, but plainly right. The real filter must agree with it on every input.
namespace ReferenceModel {

// A text box reduced to what the steps use: the text, the caret and the selection.
struct Box
{
    QString text;
    int caret = 0;
    int selection = 0;

    int length() const { return int(text.size()); }
    void setText(const QString &t)
    {
        text = t;
        caret = 0;
        selection = 0;
    }
    void setCursorPosition(int position)
    {
        caret = std::clamp(position, 0, length());
        selection = 0;
    }
    void setSelectionLength(int count) { selection = std::clamp(count, 0, length() - caret); }
    void replaceSelection(const QString &t)
    {
        text = text.left(caret) + t + text.mid(caret + selection);
        caret += int(t.size());
        selection = 0;
    }
};

// Position (1-based) of the first c in s at or after position from; 0 when none.
inline qint32 find(qint32 from, const QString &s, char16_t c)
{
    const qsizetype at = s.indexOf(QChar(c), from - 1);
    return at < 0 ? 0 : qint32(at + 1);
}

struct Filter
{
    qint32 TermSize = 0;
    qint32 ScanPos = 0;

    void ShowData(Box &Term, QString &Data)
    {
        TermSize = Term.length();
        if (TermSize > 16000) {
            // Whole blocks of 4096, as many as bring the box to the cap or under.
            qint32 cut = 0;
            while (TermSize - cut > 16000)
                cut += 4096;
            Term.setText(Term.text.mid(cut));
            TermSize = Term.length();
        }
        Term.setCursorPosition(TermSize);

        for (;;) {
            ScanPos = find(1, Data, 8);
            if (ScanPos == 0)
                break;
            if (ScanPos == 1) {
                if (TermSize > 0) {
                    Term.setCursorPosition(TermSize - 1);
                    Term.setSelectionLength(1);
                }
                Data = Data.mid(1);
            } else {
                Data = Data.left(ScanPos - 2) + Data.mid(ScanPos);
            }
        }

        for (;;) {
            ScanPos = find(1, Data, 10);
            if (ScanPos == 0)
                break;
            Data = Data.left(ScanPos - 1) + Data.mid(ScanPos);
        }

        ScanPos = 1;
        for (;;) {
            ScanPos = find(ScanPos, Data, 13);
            if (ScanPos == 0)
                break;
            Data = Data.left(ScanPos) + QChar(u'\n') + Data.mid(ScanPos);
            ScanPos = ScanPos + 1;
        }

        Term.replaceSelection(Data);
        Term.setCursorPosition(Term.length());
    }
};

// Control characters written out, so that a failing case can be read and replayed.
inline QString escaped(const QString &s)
{
    QString out;
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'\\')
            out += QStringLiteral("\\x%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

}
