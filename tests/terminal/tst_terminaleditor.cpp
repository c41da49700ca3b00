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
    const int caret = int(marked.indexOf(u'|'));
    marked.remove(caret, 1);
    if (anchor > caret)
        --anchor;
    TerminalEditor editor;
    editor.replace(0, 0, marked);
    editor.select(anchor >= 0 ? anchor : caret, caret);
    return editor;
}

QString marked(const TerminalEditor &editor)
{
    QString s = editor.text();
    s.insert(editor.active(), u'|');
    return s;
}

void apply(TerminalEditor &editor, const TerminalEditor::Edit &edit)
{
    editor.replace(edit.position, edit.removed, edit.inserted);
    editor.select(edit.caretAfter, edit.caretAfter);
}
}

class TestTerminalEditor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keysEdit_data();
    void keysEdit();
    void caretSteps_data();
    void caretSteps();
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
    QTest::newRow("before a line break") << "ab\r\ncd" << 2 << 4 << 1 << 4 << 0;
    QTest::newRow("after a line break") << "ab\r\ncd" << 4 << 5 << 2 << 6 << 0;
    QTest::newRow("before a surrogate pair") << QStringLiteral("a\U0001F600b") << 1 << 3 << 0 << 3 << 0;
    QTest::newRow("at the end") << "ab" << 2 << 2 << 1 << 2 << 0;
    QTest::newRow("at the start") << "ab cd" << 0 << 1 << 0 << 3 << 0;
    QTest::newRow("marks belong to the word") << QString::fromUtf8("ab\u0e01\u0e34 x") << 0 << 1 << 0 << 5 << 0;
    QTest::newRow("underscore belongs to the word") << "a_b c" << 4 << 5 << 3 << 5 << 0;
}

void TestTerminalEditor::caretSteps()
{
    QFETCH(QString, text);
    QFETCH(int, position);

    TerminalEditor editor;
    editor.replace(0, 0, text);
    QTEST(editor.nextPosition(position), "next");
    QTEST(editor.previousPosition(position), "previous");
    QTEST(editor.wordEnd(position), "wordEnd");
    QTEST(editor.wordStart(position), "wordStart");
}

void TestTerminalEditor::clipboardLineBreaks_data()
{
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("box");

    QTest::newRow("LF becomes CR LF") << "a\nb\n" << "a\r\nb\r\n";
    QTest::newRow("CR LF stays") << "a\r\nb" << "a\r\nb";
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
