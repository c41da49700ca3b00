/*
 * Table-driven tests of a text editing box: what typing does to its text and selection, where
 * caret steps and moves land, and how pasted line breaks are converted. Texts are written with
 * marks for caret and anchor, so a row shows the state before and after at a glance. For typing
 * and moves, the before text becomes an editor, the editor is asked for an edit or a destination,
 * and the outcome is turned back into marked text for comparison. Positions count UTF-16 units, so
 * a CR LF or a surrogate pair takes up two.
 */
#include "terminaleditor.h"

#include <QTest>

namespace {
// The box's text with '|' at the caret and, when a selection is wanted, '[' at
// its anchor: "ab[cd|" selects "cd" with the caret after it.
TerminalEditor editorFrom(QString marked)
{
    int anchor = int(marked.indexOf(u'['));
    if (anchor >= 0)
        marked.remove(anchor, 1);
    // Found only after '[' is gone, so the index already fits the text without it. Every marked
    // string needs a '|'.
    const int caret = int(marked.indexOf(u'|'));
    marked.remove(caret, 1);
    // With the caret first, taking out '|' moves the anchor back by one: "a|bc[d" gives anchor 4,
    // then caret 1, then anchor 3, which selects "bc" in "abcd".
    if (anchor > caret)
        --anchor;
    TerminalEditor editor;
    editor.replace(0, 0, marked);
    editor.select(anchor >= 0 ? anchor : caret, caret);
    return editor;
}

// Shows the caret but no anchor, which is enough after apply(), since that leaves no selection.
QString marked(const TerminalEditor &editor)
{
    QString s = editor.text();
    s.insert(editor.active(), u'|');
    return s;
}

void apply(TerminalEditor &editor, const TerminalEditor::Edit &edit)
{
    editor.replace(edit.position, edit.removed, edit.inserted);
    // The caret position counts in the text after the replacement, so this has to follow it. Equal
    // anchor and caret mean nothing is selected.
    editor.select(edit.caretAfter, edit.caretAfter);
}
}

// Lets Move be the type of a test data column and be fetched from it by QFETCH.
Q_DECLARE_METATYPE(TerminalEditor::Move)

class TestTerminalEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysEdit_data();
    void keysEdit();
    void caretSteps_data();
    void caretSteps();
    void caretMoves_data();
    void caretMoves();
    void clipboardLineBreaks_data();
    void clipboardLineBreaks();
};

void TestTerminalEditor::keysEdit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("after");

    QTest::newRow("type at the caret") << "ab|c" << int(u'x') << "abx|c";
    QTest::newRow("type over a selection") << "a[bc|d" << int(u'x') << "ax|d";
    QTest::newRow("type over a backward selection") << "a|bc[d" << int(u'x') << "ax|d";
    QTest::newRow("enter breaks the line with CR LF") << "ab|" << 13 << "ab\r\n|";
    QTest::newRow("backspace erases one") << "ab|c" << 8 << "a|c";
    QTest::newRow("backspace at the start") << "|abc" << 8 << "|abc";
    QTest::newRow("backspace erases a whole line break") << "ab\r\n|c" << 8 << "ab|c";
    // The pair fills positions 1 and 2. Erasing a single unit would leave half a character behind.
    QTest::newRow("backspace erases a whole surrogate pair")
        << QStringLiteral("a\U0001F600|b") << 8 << "a|b";
    QTest::newRow("backspace erases the selection only") << "a[bc|d" << 8 << "a|d";
    QTest::newRow("a lone CR is one character") << "a\r|b" << 8 << "a|b";
}

void TestTerminalEditor::keysEdit()
{
    QFETCH(QString, before);
    QFETCH(int, code);
    QFETCH(QString, after);

    TerminalEditor editor = editorFrom(before);
    apply(editor, editor.typingCode(quint16(code)));
    QCOMPARE(marked(editor), after);
    // Only CR LF ends a line, so the count is one more than the breaks: "ab\r\n|" has two lines,
    // the last one empty.
    QCOMPARE(editor.buffer().lineCount(), int(after.count(u"\r\n")) + 1);
}

void TestTerminalEditor::caretSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("next");
    QTest::addColumn<int>("previous");
    QTest::addColumn<int>("wordEnd");
    QTest::addColumn<int>("wordStart");

    QTest::newRow("inside a word") << "one two" << 1 << 2 << 0 << 4 << 0;
    QTest::newRow("at a gap") << "one two" << 3 << 4 << 2 << 4 << 0;
    // The break is stepped over as a unit, from 2 to 4, so the caret never lands between CR and
    // LF.
    QTest::newRow("before a line break") << "ab\r\ncd" << 2 << 4 << 1 << 4 << 0;
    // Going back a word from a line's start crosses the break and reaches the start of the word
    // before it, here 0.
    QTest::newRow("after a line break") << "ab\r\ncd" << 4 << 5 << 2 << 6 << 0;
    QTest::newRow("before a surrogate pair") << QStringLiteral("a\U0001F600b") << 1 << 3 << 0 << 3 << 0;
    QTest::newRow("at the end") << "ab" << 2 << 2 << 1 << 2 << 0;
    QTest::newRow("at the start") << "ab cd" << 0 << 1 << 0 << 3 << 0;
    QTest::newRow("marks belong to the word") << QString::fromUtf8("ab\u0e01\u0e34 x") << 0 << 1 << 0 << 5 << 0;
    // From 4 the gap is skipped and then all of "a_b", down to 0. An underscore that split words
    // would stop it at 2.
    QTest::newRow("underscore belongs to the word") << "a_b c" << 4 << 5 << 3 << 5 << 0;
}

void TestTerminalEditor::caretSteps()
{
    QFETCH(QString, text);
    QFETCH(int, position);

    TerminalEditor editor;
    editor.replace(0, 0, text);
    // QTEST compares with the named column of the current row, so the four expected values need no
    // QFETCH.
    QTEST(editor.nextPosition(position), "next");
    QTEST(editor.previousPosition(position), "previous");
    QTEST(editor.wordEnd(position), "wordEnd");
    QTEST(editor.wordStart(position), "wordStart");
}

void TestTerminalEditor::caretMoves_data()
{
    using Move = TerminalEditor::Move;
    QTest::addColumn<QString>("before");
    QTest::addColumn<Move>("move");
    QTest::addColumn<bool>("extend");
    QTest::addColumn<QString>("after"); // '|' where the caret goes
    QTest::addColumn<bool>("extends");  // whether the selection's anchor stays

    QTest::newRow("left") << "ab|c" << Move::Left << false << "a|bc" << false;
    QTest::newRow("left over CR LF") << "ab\r\n|c" << Move::Left << false << "ab|\r\nc" << false;
    QTest::newRow("right extending") << "a|bc" << Move::Right << true << "a[b|c" << true;
    QTest::newRow("left collapses a selection to its start") << "a[bc|d" << Move::Left << false << "a|bcd" << false;
    QTest::newRow("right collapses a backward selection to its end") << "a|bc[d" << Move::Right << false << "abc|d" << false;
    // The caret stops at the selection's start, 1, although the word starts at 0.
    QTest::newRow("Ctrl+Left collapses too") << "a[bc|d" << Move::WordLeft << false << "a|bcd" << false;
    QTest::newRow("Shift+Left extends a selection") << "a[bc|d" << Move::Left << true << "a[b|cd" << true;
    QTest::newRow("word left") << "one two|" << Move::WordLeft << false << "one |two" << false;
    QTest::newRow("word right") << "|one two" << Move::WordRight << false << "one |two" << false;
    QTest::newRow("line start") << "ab\r\ncd|e" << Move::LineStart << false << "ab\r\n|cde" << false;
    QTest::newRow("line end") << "a|b\r\ncd" << Move::LineEnd << false << "ab|\r\ncd" << false;
    QTest::newRow("text start extending") << "ab\r\ncd|" << Move::TextStart << true << "|ab\r\ncd[" << true;
    QTest::newRow("text end") << "a|b\r\ncd" << Move::TextEnd << false << "ab\r\ncd|" << false;
    QTest::newRow("home does not collapse first") << "a[bc|d" << Move::LineStart << false << "|abcd" << false;
}

void TestTerminalEditor::caretMoves()
{
    QFETCH(QString, before);
    QFETCH(TerminalEditor::Move, move);
    QFETCH(bool, extend);
    QFETCH(QString, after);
    QFETCH(bool, extends);

    const TerminalEditor editor = editorFrom(before);
    // Only the destination is worked out: the editor is const, so its text and anchor below are
    // still the old ones.
    const TerminalEditor::Caret to = editor.moving(move, extend);
    QCOMPARE(to.extend, extends);
    QString shown = editor.text();
    shown.insert(to.position, u'|');
    if (extends) {
        // The '|' already inserted pushes a later anchor along by one. For "ab\r\ncd|" moved to
        // the text start, anchor 6 becomes 7, and '[' lands at the very end.
        const int anchor = editor.anchor() > to.position ? editor.anchor() + 1 : editor.anchor();
        shown.insert(anchor, u'[');
    }
    QCOMPARE(shown, after);
}

void TestTerminalEditor::clipboardLineBreaks_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("box");

    QTest::newRow("LF becomes CR LF") << "a\nb\n" << "a\r\nb\r\n";
    QTest::newRow("CR LF stays") << "a\r\nb" << "a\r\nb";
    // An LF with no character before it to check for a CR.
    QTest::newRow("leading LF") << "\nb" << "\r\nb";
    QTest::newRow("lone CR stays") << "a\rb" << "a\rb";
}

void TestTerminalEditor::clipboardLineBreaks()
{
    QFETCH(QString, clipboard);
    QTEST(TerminalEditor::fromClipboard(clipboard), "box");
}

QTEST_GUILESS_MAIN(TestTerminalEditor)
#include "tst_terminaleditor.moc"
