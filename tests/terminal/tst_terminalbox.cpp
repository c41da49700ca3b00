/*
 * Drives a live TerminalBox through its setters, simulated keys and mouse, the clipboard, the
 * context menu and the accessibility interface, and checks the text, caret, selection and painted
 * pixels that result. One shown and focused box serves the whole run: initTestCase() builds it,
 * and init() puts back the hook, text and colours before a test function or data row starts. Text
 * changes reach the screen through a deferred refresh, so the paint tests first wait until
 * refreshPending() is false, then install an event filter or compare pictures. Positions count CR
 * and LF as separate characters, although caret keys step over a CR LF pair as one.
 */
#include "menuwatch.h"
#include "paintcounter.h"
#include "terminalbox.h"
#include "testenvironment.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {
// Repeats a to z without blanks or breaks, so a long result can be split into rows by wrapping
// alone. letters(28) ends in "zab", because index 26 starts again at 'a'. A count of 0 gives an
// empty string.
QString letters(int count)
{
    QString s;
    s.reserve(count);
    for (int i = 0; i < count; ++i)
        s += QChar(u'a' + i % 26);
    return s;
}

// What the key press hook does in a data row: leave the code alone, set it to 0, move the caret to
// the end of the text, or do both of the last two.
enum class HookAction { Pass, Cancel, MoveToEnd, MoveToEndAndCancel };

// Joins the regions of the paints of the widget it is installed on.
class PaintRegions : public QObject
{
public:
    // In the coordinates of the watched widget. It grows with each paint and is never cleared, so
    // a fresh object is needed for each measurement.
    QRegion painted;
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            // The cast is sound because the event type was checked just before.
            painted += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        // Returning false lets the event go on to the widget. Returning true would swallow the
        // paint, and the test would then change what it measures.
        return false;
    }
};

}

// Test data columns are stored as QVariant, so an enum needs a metatype before addColumn and
// QFETCH can carry it. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(HookAction)

class TestTerminalBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs initTestCase() once before the tests and init() before each test function, or
    // before each row if it has data. A slot whose name ends in _data fills the rows for the slot
    // of the same name without the suffix, and runs before init() is called for those rows.
    void initTestCase();
    void init();

    void keepsItsOwnTextForm();
    void selectionOperations();
    void editing_data();
    void editing();
    void pageKeysMoveByAPage();
    void keyPressHook_data();
    void keyPressHook();
    void hookSeesNonLatinCharacters();
    void clipboardShortcuts();
    void contextMenuCopiesAndPastes();
    void mouseSetsCaretAndSelects();
    void longLineWrapsAndPaints();
    void controlCharactersAreShown_data();
    void controlCharactersAreShown();
    void lettersAfterBlanksKeepTheirColumns_data();
    void lettersAfterBlanksKeepTheirColumns();
    void caretIsScrolledIntoView();
    void endKeysFollowTheEndAgain_data();
    void endKeysFollowTheEndAgain();
    void coloursArePainted();
    void recordsReachTheInkColour_data();
    void recordsReachTheInkColour();
    void appendsAreCoalescedIntoOnePaint();
    void partialRepaintsMatchAFullPaint_data();
    void partialRepaintsMatchAFullPaint();
    void appendRepaintsOnlyItsRows_data();
    void appendRepaintsOnlyItsRows();
    void scrollBarRepaintsOnlyWhenItMoves();
    void changesPaintAtOnceAfterAQuietFrame();
    void bottomRowEditedAfterAScrollBetweenPaints();
    void accessibility();

private:
    // Runs `answer` on the next popup menu, once it is shown.
    int countPixelsNot(const QImage &image, const QRect &area, const QColor &color) const;

    // Pixels of the view that differ between the screen and a paint from scratch.
    int pixelsUnlikeAFreshPaint() const;
    // Members are destroyed in reverse order, so declaring the environment first makes it outlive
    // the box.
    std::unique_ptr<TestEnvironment> m_env;
    // Shared by the tests, so whatever a test changes beyond hook, text and the two colours stays
    // in force for the next one.
    std::unique_ptr<TerminalBox> m_box;
};

// Order matters here: the environment exists before the box does, the caret is made steady before
// the first paint, and the window must be exposed and active before it can take the focus. The
// pixel comparisons depend on all of this.
void TestTerminalBox::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // A steady caret, so that two pictures of the box taken one after the other agree.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    m_box = std::make_unique<TerminalBox>();
    // The size decides where rows wrap and how many fit. Tests further down count on 30 short
    // lines overflowing the box and on 300 letters filling more than one row, so a larger box
    // could leave them with nothing to scroll.
    m_box->resize(489, 124);
    m_box->show();
    // Showing a window is asynchronous. Paint counts and screen pictures mean nothing until the
    // window system has exposed it.
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
    m_box->activateWindow();
    m_box->setFocus();
    QTRY_VERIFY(m_box->hasFocus()); // the caret is drawn only then
}

// Restores the common starting state. Dropping the hook matters most: the hooks set by the tests
// hold a reference to a local list, which is gone once the test returns, so a key sent with an old
// hook still in place would write to dead memory.
void TestTerminalBox::init()
{
    m_box->setKeyPressHook({});
    m_box->setText(QString());
    m_box->setTextColor(QColor(0xFF, 0x00, 0x00));
    m_box->setBaseColor(QColor(0xC0, 0xFF, 0xC0));
}

// The box keeps line breaks exactly as given: a lone CR, a lone LF, a CR LF pair and an LF CR
// sequence all come back unchanged. The text has 4 letters and 6 control characters, hence the
// length of 10.
void TestTerminalBox::keepsItsOwnTextForm()
{
    QSignalSpy changed(m_box.get(), &TerminalBox::textChanged);
    const QString text = QStringLiteral("a\rb\nc\r\nd\n\r");
    m_box->setText(text);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(m_box->text(), text);
    QCOMPARE(m_box->length(), 10);
    QCOMPARE(m_box->property("text").toString(), text);
    QCOMPARE(m_box->cursorPosition(), 0);

    // setProperty() returns true only for a property declared with a setter, so the check also
    // proves that the name is known to the meta-object. An undeclared name would merely create a
    // dynamic property and return false.
    QVERIFY(m_box->setProperty("cursorPosition", 3));
    QCOMPARE(m_box->cursorPosition(), 3);
    QVERIFY(m_box->setProperty("text", QStringLiteral("xy")));
    QCOMPARE(m_box->text(), QStringLiteral("xy"));
}

// A selection is given by its start, the caret position, and a length that runs forward from it.
// Each block builds on the text left by the one before, so the order of the steps matters.
void TestTerminalBox::selectionOperations()
{
    m_box->setText(QStringLiteral("hello world"));
    m_box->setCursorPosition(6);
    m_box->setSelectionLength(3);
    QCOMPARE(m_box->selectedText(), QStringLiteral("wor"));
    // Characters 6 to 8, "wor", give way to one letter, so the caret lands at 6 + 1 = 7 with
    // nothing selected.
    m_box->replaceSelection(QStringLiteral("W"));
    QCOMPARE(m_box->text(), QStringLiteral("hello Wld"));
    QCOMPARE(m_box->cursorPosition(), 7);
    QCOMPARE(m_box->selectionLength(), 0);

    // Clamped to the characters there are, and collapsed by a caret move.
    m_box->setCursorPosition(5);
    // "hello Wld" has 9 characters, so from position 5 at most 4 can be selected.
    m_box->setSelectionLength(100);
    QCOMPARE(m_box->selectionLength(), 4);
    m_box->setCursorPosition(2);
    QCOMPARE(m_box->selectionLength(), 0);
    // Positions out of range are clamped at both ends instead of being refused: 500 becomes 9 and
    // -3 becomes 0.
    m_box->setCursorPosition(500);
    QCOMPARE(m_box->cursorPosition(), m_box->length());
    m_box->setCursorPosition(-3);
    QCOMPARE(m_box->cursorPosition(), 0);

    // Without a selection the text goes in at the caret.
    m_box->setCursorPosition(5);
    m_box->replaceSelection(QStringLiteral(","));
    QCOMPARE(m_box->text(), QStringLiteral("hello, Wld"));
}

// Each row gives a text, a caret, the keys to send and the state expected afterwards. Offsets
// count CR and LF separately: in "ab\r\ncd" the second line starts at 4. With a selection,
// caretAfter is its start, whichever way it was made.
void TestTerminalBox::editing_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");
    QTest::addColumn<int>("selectionAfter");

    // Turns a list of key and modifier pairs into key clicks, a press and a release for each pair,
    // kept in the order given.
    auto keys = [](std::initializer_list<std::pair<Qt::Key, Qt::KeyboardModifiers>> list) {
        QTestEventList events;
        for (const auto &k : list)
            events.addKeyClick(k.first, k.second);
        return events;
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // addKeyClicks() sends characters, whereas the lambda above sends key codes with modifiers.
    QTestEventList typing;
    typing.addKeyClicks(QStringLiteral("ab"));
    QTestEventList middle;
    middle.addKeyClicks(QStringLiteral("b"));

    QTest::newRow("typing") << QString() << 0 << typing << "ab" << 2 << 0;
    QTest::newRow("typing in the middle") << "ac" << 1 << middle << "abc" << 2 << 0;
    QTest::newRow("Backspace") << "abc" << 3 << keys({ { Qt::Key_Backspace, none } }) << "ab" << 2 << 0;
    // The caret at 4 stands after the pair at 2 and 3. Both characters go in one keystroke, which
    // leaves it at 2.
    QTest::newRow("Backspace joins lines") << "ab\r\ncd" << 4 << keys({ { Qt::Key_Backspace, none } }) << "abcd" << 2 << 0;
    QTest::newRow("Backspace erases a lone LF alone") << "a\nb" << 2 << keys({ { Qt::Key_Backspace, none } }) << "ab" << 1 << 0;
    // Position 2 lies between the lone CR and the CR LF pair. Only the CR at 1 may go; taking the
    // pair apart would leave a stray LF.
    QTest::newRow("Backspace erases a CR before a break alone") << "a\r\r\nb" << 2 << keys({ { Qt::Key_Backspace, none } }) << "a\r\nb" << 1 << 0;
    // The same text with the caret behind the pair: characters 2 and 3 are erased and the lone CR
    // at 1 stays.
    QTest::newRow("Backspace after a CR LF pair erases both") << "a\r\r\nb" << 4 << keys({ { Qt::Key_Backspace, none } }) << "a\rb" << 2 << 0;
    QTest::newRow("Backspace at the start") << "ab" << 0 << keys({ { Qt::Key_Backspace, none } }) << "ab" << 0 << 0;
    // One key adds two characters, so the caret moves from 1 to 3.
    QTest::newRow("Enter inserts CR LF") << "ab" << 1 << keys({ { Qt::Key_Enter, none } }) << "a\r\nb" << 3 << 0;
    QTest::newRow("Return inserts CR LF") << "ab" << 2 << keys({ { Qt::Key_Return, none } }) << "ab\r\n" << 4 << 0;
    QTest::newRow("Delete") << "abc" << 1 << keys({ { Qt::Key_Delete, none } }) << "ac" << 1 << 0;
    QTest::newRow("Delete joins lines") << "ab\r\ncd" << 2 << keys({ { Qt::Key_Delete, none } }) << "abcd" << 2 << 0;
    QTest::newRow("Delete at the end") << "ab" << 2 << keys({ { Qt::Key_Delete, none } }) << "ab" << 2 << 0;
    QTest::newRow("Left over a line break") << "ab\r\ncd" << 4 << keys({ { Qt::Key_Left, none } }) << "ab\r\ncd" << 2 << 0;
    QTest::newRow("Right over a line break") << "ab\r\ncd" << 2 << keys({ { Qt::Key_Right, none } }) << "ab\r\ncd" << 4 << 0;
    QTest::newRow("a lone CR is one character") << "a\rb" << 1 << keys({ { Qt::Key_Right, none } }) << "a\rb" << 2 << 0;
    QTest::newRow("Home") << "ab\r\ncdef" << 6 << keys({ { Qt::Key_Home, none } }) << "ab\r\ncdef" << 4 << 0;
    // End stops before the line break, at 8, and not at the end of the text, which is 10.
    QTest::newRow("End") << "ab\r\ncdef\r\n" << 5 << keys({ { Qt::Key_End, none } }) << "ab\r\ncdef\r\n" << 8 << 0;
    QTest::newRow("Ctrl+Home") << "ab\r\ncdef" << 6 << keys({ { Qt::Key_Home, ctrl } }) << "ab\r\ncdef" << 0 << 0;
    QTest::newRow("Ctrl+End") << "ab\r\ncdef" << 1 << keys({ { Qt::Key_End, ctrl } }) << "ab\r\ncdef" << 8 << 0;
    // Position 8 is column 2 of the line that starts at 6, so Up leads to position 2.
    QTest::newRow("Up keeps the column") << "abcd\r\nefgh" << 8 << keys({ { Qt::Key_Up, none } }) << "abcd\r\nefgh" << 2 << 0;
    QTest::newRow("Down keeps the column") << "abcd\r\nefgh" << 2 << keys({ { Qt::Key_Down, none } }) << "abcd\r\nefgh" << 8 << 0;
    // The column is remembered across a shorter line. From column 3 the first Down can go no
    // further than the end of "x", at 7. The second goes back to column 3 of the line that starts
    // at 9, which is 12, and not to column 1.
    QTest::newRow("Down on a short line") << "abcd\r\nx\r\nefgh" << 3 << keys({ { Qt::Key_Down, none }, { Qt::Key_Down, none } }) << "abcd\r\nx\r\nefgh" << 12 << 0;
    // With no line below, Down goes to the end of the text instead of staying put.
    QTest::newRow("Down on the last line") << "abcd" << 1 << keys({ { Qt::Key_Down, none } }) << "abcd" << 4 << 0;
    QTest::newRow("Shift+Right selects") << "abcd" << 1 << keys({ { Qt::Key_Right, shift }, { Qt::Key_Right, shift } }) << "abcd" << 1 << 2;
    // The caret moves from 3 to 1, and the position reported is the start of the selection, the
    // same as when it is made forwards.
    QTest::newRow("Shift+Left selects backwards") << "abcd" << 3 << keys({ { Qt::Key_Left, shift }, { Qt::Key_Left, shift } }) << "abcd" << 1 << 2;
    // Left with a selection goes to its start, 1, and does not take a further step to 0.
    QTest::newRow("Left collapses a selection") << "abcd" << 1 << keys({ { Qt::Key_Right, shift }, { Qt::Key_Right, shift }, { Qt::Key_Left, none } }) << "abcd" << 1 << 0;
    QTest::newRow("typing replaces the selection") << "abcd" << 1 << keys({ { Qt::Key_Right, shift }, { Qt::Key_Right, shift }, { Qt::Key_X, none } }) << "axd" << 2 << 0;
    QTest::newRow("Backspace erases the selection") << "abcd" << 1 << keys({ { Qt::Key_Right, shift }, { Qt::Key_Right, shift }, { Qt::Key_Backspace, none } }) << "ad" << 1 << 0;
    QTest::newRow("Delete erases the selection") << "abcd" << 3 << keys({ { Qt::Key_Left, shift }, { Qt::Key_Delete, none } }) << "abd" << 2 << 0;
    QTest::newRow("Ctrl+A selects all") << "ab\r\nc" << 2 << keys({ { Qt::Key_A, ctrl } }) << "ab\r\nc" << 0 << 5;
    QTest::newRow("Ctrl+Right moves a word") << "one two" << 0 << keys({ { Qt::Key_Right, ctrl } }) << "one two" << 4 << 0;
    QTest::newRow("Ctrl+Left moves a word") << "one two" << 7 << keys({ { Qt::Key_Left, ctrl } }) << "one two" << 4 << 0;
    QTest::newRow("Ctrl+letter types nothing") << "ab" << 1 << keys({ { Qt::Key_B, ctrl } }) << "ab" << 1 << 0;
    QTest::newRow("Escape types nothing") << "ab" << 1 << keys({ { Qt::Key_Escape, none } }) << "ab" << 1 << 0;
}

// Replays the row's keys on the box. The caret is set after the text because a position is clamped
// to the characters present at that moment.
void TestTerminalBox::editing()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QTestEventList, keys);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    QFETCH(int, selectionAfter);

    m_box->setText(text);
    m_box->setCursorPosition(caret);
    keys.simulate(m_box.get());
    QCOMPARE(m_box->text(), after);
    QCOMPARE(m_box->cursorPosition(), caretAfter);
    QCOMPARE(m_box->selectionLength(), selectionAfter);
}

// Pages down twice and up three times through numbered lines, checking that the step is the same
// each time and that the column survives. The last PageUp finds no page above and goes to the very
// start.
void TestTerminalBox::pageKeysMoveByAPage()
{
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("line %1\r\n").arg(i, 2, 10, QLatin1Char('0'));
    m_box->setText(text);
    m_box->setCursorPosition(2);
    QTest::keyClick(m_box.get(), Qt::Key_PageDown);
    const int line = m_box->cursorPosition() / 9;
    // The page's exact height depends on the font, so the test asks for at least three lines and
    // then uses the measured step for the other checks.
    QVERIFY2(line >= 3, qPrintable(QString::number(line)));
    QCOMPARE(m_box->cursorPosition() % 9, 2); // same column
    QTest::keyClick(m_box.get(), Qt::Key_PageDown);
    QCOMPARE(m_box->cursorPosition() / 9, 2 * line);
    QTest::keyClick(m_box.get(), Qt::Key_PageUp);
    QTest::keyClick(m_box.get(), Qt::Key_PageUp);
    QCOMPARE(m_box->cursorPosition(), 2);
    QTest::keyClick(m_box.get(), Qt::Key_PageUp);
    QCOMPARE(m_box->cursorPosition(), 0);
}

// The codes column lists what the hook must be called with, in order. An empty list means the keys
// must never reach the hook.
void TestTerminalBox::keyPressHook_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QTestEventList>("keys");
    QTest::addColumn<HookAction>("action");
    QTest::addColumn<QList<int>>("codes");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");

    QTestEventList letter;
    letter.addKeyClick(Qt::Key_A);
    QTestEventList backspace;
    backspace.addKeyClick(Qt::Key_Backspace);
    QTestEventList enter;
    enter.addKeyClick(Qt::Key_Return);
    enter.addKeyClick(Qt::Key_Enter);
    QTestEventList shifted;
    shifted.addKeyClicks(QStringLiteral("A "));
    // These keys yield no character for the hook, so its Cancel action cannot hold them back. Home
    // comes just before Delete and puts the caret at 0, so exactly the "x" of "xyz" is erased,
    // which leaves "yz". The Ctrl keys after that change no text.
    QTestEventList noCharacter;
    for (Qt::Key key : { Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_End, Qt::Key_PageUp,
                         Qt::Key_PageDown, Qt::Key_Home, Qt::Key_Delete, Qt::Key_Shift, Qt::Key_F1, Qt::Key_Escape })
        noCharacter.addKeyClick(key);
    noCharacter.addKeyClick(Qt::Key_C, Qt::ControlModifier);
    noCharacter.addKeyClick(Qt::Key_A, Qt::ControlModifier);
    noCharacter.addKeyClick(Qt::Key_Insert, Qt::ControlModifier);

    QTest::newRow("letter, unchanged") << "xy" << 1 << letter << HookAction::Pass << QList<int>{ 'a' } << "xay" << 2;
    QTest::newRow("letter, cancelled") << "xy" << 1 << letter << HookAction::Cancel << QList<int>{ 'a' } << "xy" << 1;
    QTest::newRow("shifted letter and blank") << "" << 0 << shifted << HookAction::Pass << QList<int>{ 'A', ' ' } << "A " << 2;
    QTest::newRow("Backspace is 8") << "xy" << 2 << backspace << HookAction::Pass << QList<int>{ 8 } << "x" << 1;
    QTest::newRow("Backspace cancelled") << "xy" << 2 << backspace << HookAction::Cancel << QList<int>{ 8 } << "xy" << 2;
    // The hook sees 13 for each key, yet each inserts CR LF: four characters from position 1 put
    // the caret at 5.
    QTest::newRow("Return and Enter are 13") << "xy" << 1 << enter << HookAction::Pass << QList<int>{ 13, 13 } << "x\r\n\r\ny" << 5;
    // The hook runs before the key takes effect. It moves the caret from 0 to 3, so the letter is
    // added at the end and the caret finishes at 4.
    QTest::newRow("hook moves the caret to the end") << "xyz" << 0 << letter << HookAction::MoveToEnd << QList<int>{ 'a' } << "xyza" << 4;
    QTest::newRow("echo off: caret to the end, nothing typed") << "xyz" << 0 << letter << HookAction::MoveToEndAndCancel << QList<int>{ 'a' } << "xyz" << 3;
    // The erasing, too, uses the caret as the hook left it: it goes from 1 to 3, and then "z" is
    // erased instead of "x".
    QTest::newRow("Backspace after the caret moved") << "xyz" << 1 << backspace << HookAction::MoveToEnd << QList<int>{ 8 } << "xy" << 2;
    QTest::newRow("keys without a character") << "xyz" << 1 << noCharacter << HookAction::Cancel << QList<int>{} << "yz" << 0;
}

// Installs a hook that records the codes and acts as the row says, then replays the keys and
// compares codes, text and caret.
void TestTerminalBox::keyPressHook()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QTestEventList, keys);
    QFETCH(HookAction, action);
    QFETCH(QList<int>, codes);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);

    m_box->setText(text);
    m_box->setCursorPosition(caret);
    QList<int> seen;
    TerminalBox *box = m_box.get();
    // The code comes by reference, and setting it to 0 cancels the key. It is recorded before
    // that, so a cancelled key still appears in the list. The hook also calls back into the box
    // while the box is handling the key, so the key handler has to cope with a caret that moves
    // under it.
    m_box->setKeyPressHook([&seen, action, box](quint16 &code) {
        seen.append(code);
        if (action == HookAction::MoveToEnd || action == HookAction::MoveToEndAndCancel)
            box->setCursorPosition(box->length());
        if (action == HookAction::Cancel || action == HookAction::MoveToEndAndCancel)
            code = 0;
    });
    keys.simulate(m_box.get());
    QCOMPARE(seen, codes);
    QCOMPARE(m_box->text(), after);
    QCOMPARE(m_box->cursorPosition(), caretAfter);
}

// The code handed to the hook is a UTF-16 unit and not limited to Latin letters: the Thai
// character arrives as 0x0e01 and is typed as it is.
void TestTerminalBox::hookSeesNonLatinCharacters()
{
    QList<int> seen;
    m_box->setKeyPressHook([&seen](quint16 &code) { seen.append(code); });
    // The event is built by hand with an unknown key, so the character can come only from the
    // event's text.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ก"));
    QApplication::sendEvent(m_box.get(), &press);
    QCOMPARE(seen, QList<int>{ 0x0e01 });
    QCOMPARE(m_box->text(), QStringLiteral("ก"));
}

// Copy, paste and cut by shortcut, in sequence: each step works on the text and clipboard that the
// step before left behind.
void TestTerminalBox::clipboardShortcuts()
{
    m_box->setText(QStringLiteral("abcd"));
    m_box->setCursorPosition(1);
    QTest::keyClick(m_box.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m_box.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m_box.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("bc"));
    // End drops the selection and puts the caret at 4. Without it the paste would replace "bc"
    // with itself and the text would not grow.
    QTest::keyClick(m_box.get(), Qt::Key_End);
    QTest::keyClick(m_box.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QStringLiteral("abcdbc"));
    QCOMPARE(m_box->cursorPosition(), 6);

    // Text from elsewhere breaks lines with LF alone; the box makes them its own.
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny\r\nz"));
    // Unlike setText(), pasting converts: the lone LF becomes CR LF, while the pair already there
    // is kept and not doubled.
    QTest::keyClick(m_box.get(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(m_box->text(), QStringLiteral("abcdbcx\r\ny\r\nz"));

    QTest::keyClick(m_box.get(), Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(m_box.get(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(m_box.get(), Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("a"));
    QCOMPARE(m_box->text(), QStringLiteral("bcdbcx\r\ny\r\nz"));
}

// Opens the menu twice, once with a selection to copy and once without. The second menu pastes
// what the first one copied.
void TestTerminalBox::contextMenuCopiesAndPastes()
{
    m_box->setText(QStringLiteral("one two"));
    m_box->setCursorPosition(4);
    m_box->setSelectionLength(3);
    const QPoint at = m_box->viewport()->rect().center();

    bool copyEnabled = false;
    // The answer has to be arranged before the event is sent, because the checks come straight
    // after sendEvent() and expect the menu to have been dealt with by then.
    whenMenuShown(m_box.get(), [&copyEnabled](QMenu *menu) {
        QAction *copy = menu->findChild<QAction *>(QStringLiteral("actionCopy"));
        // A failed QVERIFY inside the lambda leaves just the lambda. copyEnabled then stays false,
        // and the check after sendEvent() stops the test.
        QVERIFY(copy);
        copyEnabled = copy->isEnabled();
        copy->trigger();
    });
    QContextMenuEvent first(QContextMenuEvent::Mouse, at, m_box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_box->viewport(), &first);
    QVERIFY(copyEnabled);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two"));

    // Moving the caret drops the selection, which must disable Copy, and sets the place where
    // Paste inserts.
    m_box->setCursorPosition(0);
    // copyEnabled is still true from the first menu, so finding it false afterwards also shows
    // that this second answer really ran.
    whenMenuShown(m_box.get(), [&copyEnabled](QMenu *menu) {
        copyEnabled = menu->findChild<QAction *>(QStringLiteral("actionCopy"))->isEnabled();
        QAction *paste = menu->findChild<QAction *>(QStringLiteral("actionPaste"));
        QVERIFY(paste && paste->isEnabled());
        paste->trigger();
    });
    QContextMenuEvent second(QContextMenuEvent::Mouse, at, m_box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(m_box->viewport(), &second);
    QVERIFY(!copyEnabled); // nothing selected
    QCOMPARE(m_box->text(), QStringLiteral("twoone two"));
}

// Click, Shift+click, drag, double click and a click below the text, at points derived from
// characterRect() so that the test does not depend on the font. In the text, "beta" starts at 6
// and "gamma" at 12, after the two characters of the break.
void TestTerminalBox::mouseSetsCaretAndSelects()
{
    m_box->setText(QStringLiteral("alpha beta\r\ngamma"));
    QWidget *view = m_box->viewport();
    // A point one pixel inside the left edge of the character, at mid height, so that a click
    // there sets the caret before the character and not after it. The coordinates are those of the
    // viewport, which also receives the mouse events.
    auto leftOf = [this](int position) {
        const QRect r = m_box->characterRect(position);
        return QPoint(r.left() + 1, r.center().y());
    };
    QTest::mouseClick(view, Qt::LeftButton, {}, leftOf(3));
    QCOMPARE(m_box->cursorPosition(), 3);
    QCOMPARE(m_box->selectionLength(), 0);

    QTest::mouseClick(view, Qt::LeftButton, {}, leftOf(14));
    QCOMPARE(m_box->cursorPosition(), 14);

    // The plain click at 14 set the fixed end. Extending back to 8 selects 14 - 8 = 6 characters,
    // the line break among them, and the caret reported is the start.
    QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, leftOf(8));
    QCOMPARE(m_box->cursorPosition(), 8);
    QCOMPARE(m_box->selectionLength(), 6);

    // A press without Shift starts a new selection. Dragging from before 1 to before 4 takes
    // characters 1, 2 and 3.
    QTest::mousePress(view, Qt::LeftButton, {}, leftOf(1));
    QTest::mouseMove(view, leftOf(4));
    QTest::mouseRelease(view, Qt::LeftButton, {}, leftOf(4));
    QCOMPARE(m_box->cursorPosition(), 1);
    QCOMPARE(m_box->selectedText(), QStringLiteral("lph"));

    QTest::mouseDClick(view, Qt::LeftButton, {}, leftOf(7));
    QCOMPARE(m_box->selectedText(), QStringLiteral("beta"));

    // Below the last row the caret goes to the end.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, view->height() - 2));
    QCOMPARE(m_box->cursorPosition(), m_box->length());
}

// A single line of 16000 characters must wrap within the viewport, scroll and paint at both its
// ends.
void TestTerminalBox::longLineWrapsAndPaints()
{
    m_box->setText(letters(16000));
    m_box->setCursorPosition(0);
    const QImage top = m_box->grab().toImage();
    QVERIFY(!top.isNull());
    // grab() returns a picture in device pixels, so the widget's size is scaled before the two are
    // compared.
    QCOMPARE(top.size(), m_box->size() * top.devicePixelRatio());

    // Every character lies inside the viewport's width; the rows follow each other.
    const int width = m_box->viewport()->width();
    int rows = 1;
    for (int i = 0; i < 16000; i += 97) {
        const QRect r = m_box->characterRect(i);
        QVERIFY2(r.left() >= 0 && r.right() < width, qPrintable(QString::number(i)));
    }
    // Walks the first 200 characters one by one, because a wrap shows as a character whose top is
    // lower than that of the one before it.
    for (int i = 1; i < 200; ++i) {
        if (m_box->characterRect(i).top() > m_box->characterRect(i - 1).top())
            ++rows;
    }
    QVERIFY(rows > 1);
    QVERIFY(m_box->verticalScrollBar()->maximum() > 100);
    QVERIFY(countPixelsNot(top, m_box->viewport()->geometry(), m_box->baseColor()) > 100);

    m_box->setCursorPosition(16000);
    // The scroll may come with the deferred refresh, so the comparison is retried while events are
    // processed.
    QTRY_COMPARE(m_box->verticalScrollBar()->value(), m_box->verticalScrollBar()->maximum());
    const QImage bottom = m_box->grab().toImage();
    QVERIFY(!bottom.isNull());
    QVERIFY(bottom != top);
}

// Counts pixels that differ at all from the colour, so the soft edges of glyphs count too. The
// area is in image pixels and is cut to the image first: the part outside adds nothing, and an
// area wholly outside gives 0.
int TestTerminalBox::countPixelsNot(const QImage &image, const QRect &area, const QColor &color) const
{
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (image.pixelColor(x, y) != color)
                ++count;
        }
    }
    return count;
}

void TestTerminalBox::controlCharactersAreShown_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("lone CR") << QStringLiteral("a\rb");
    QTest::newRow("lone LF") << QStringLiteral("a\nb");
    // The literal is split because a \x escape takes every hex digit that follows. Written in one
    // piece, the letter b would become part of the escape.
    QTest::newRow("escape") << QStringLiteral("a\x1b") + QStringLiteral("b");
    QTest::newRow("NUL") << QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    QTest::newRow("tab") << QStringLiteral("a\tb");
}

// Control characters are kept in the text and drawn as something visible, one cell wide.
void TestTerminalBox::controlCharactersAreShown()
{
    QFETCH(QString, text);
    m_box->setText(text);
    QCOMPARE(m_box->text(), text);
    // The control is drawn inside its own cell, on one row with its neighbours.
    const QRect cell = m_box->characterRect(1).translated(m_box->viewport()->pos());
    // Equal tops for the characters on either side show that a lone CR or LF does not start a new
    // row.
    QCOMPARE(m_box->characterRect(0).top(), m_box->characterRect(2).top());
    QVERIFY(cell.width() > 2);
    // The picture is of the whole box, frame included, which is why the cell was shifted by the
    // viewport's position.
    const QImage image = m_box->grab().toImage();
    QVERIFY(countPixelsNot(image, cell, m_box->baseColor()) > 3);
}

void TestTerminalBox::lettersAfterBlanksKeepTheirColumns_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("blanks between") << QStringLiteral("ab    cd");
    QTest::newRow("leading blanks") << QStringLiteral("   WX");
    QTest::newRow("blanks at the end") << QStringLiteral("MN   ");
    // 200 blanks are more than one row holds at this width, so the letters stand on a later row,
    // behind blanks that were themselves wrapped.
    QTest::newRow("after a wrap") << QString(200, QLatin1Char(' ')) + QStringLiteral("H H");
}

// Checks each cell by its ink: none in a blank, some in a letter. A letter drawn in the wrong
// column would fail both ways, leaving its own cell empty and marking a blank one.
void TestTerminalBox::lettersAfterBlanksKeepTheirColumns()
{
    QFETCH(QString, text);
    m_box->setText(text);
    m_box->setCursorPosition(int(text.size())); // the caret after the last cell
    const QImage image = m_box->grab().toImage();
    for (int i = 0; i < text.size(); ++i) {
        // Inside the cell, clear of what a neighbour's glyph may overhang.
        const QRect cell = m_box->characterRect(i).translated(m_box->viewport()->pos()).adjusted(2, 0, -2, 0);
        const int ink = countPixelsNot(image, cell, m_box->baseColor());
        if (text.at(i) == QLatin1Char(' '))
            QVERIFY2(ink == 0, qPrintable(QStringLiteral("ink in the blank at %1").arg(i)));
        else
            QVERIFY2(ink > 3, qPrintable(QStringLiteral("no ink for the letter at %1").arg(i)));
    }
}

// Moves the caret to the end, to the start and to the middle, and expects the view to follow each
// time. The scroll bar counts rows, its value being the first row in view.
void TestTerminalBox::caretIsScrolledIntoView()
{
    QString text;
    for (int i = 0; i < 100; ++i)
        text += QStringLiteral("line %1\r\n").arg(i);
    m_box->setText(text);
    QScrollBar *bar = m_box->verticalScrollBar();
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(bar->maximum() > 50);
    QTRY_COMPARE(bar->value(), bar->maximum());
    m_box->setCursorPosition(0);
    QTRY_COMPARE(bar->value(), 0);
    m_box->setCursorPosition(text.indexOf(QStringLiteral("line 50")));
    QTRY_VERIFY(bar->value() > 40 && bar->value() <= 50);
}

void TestTerminalBox::endKeysFollowTheEndAgain_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("recordsWhileHeld"); // records that arrive while the view is scrolled up

    QTest::newRow("End") << int(Qt::NoModifier) << 0;
    QTest::newRow("Ctrl+End") << int(Qt::ControlModifier) << 0;
    QTest::newRow("End after records came") << int(Qt::NoModifier) << 3;
    QTest::newRow("Ctrl+End after records came") << int(Qt::ControlModifier) << 3;
}

// Scrolling up by the bar stops the view from following the end, and new records must not pull it
// back down. The End keys must resume the following, even though the caret is already at the end
// of the text and does not move.
void TestTerminalBox::endKeysFollowTheEndAgain()
{
    QFETCH(int, modifiers);
    QFETCH(int, recordsWhileHeld);

    QScrollBar *bar = m_box->verticalScrollBar();
    // As ShowData appends: the caret to the end, the text in place, the caret after it.
    auto record = [this](const QString &text) {
        m_box->setCursorPosition(m_box->length());
        m_box->replaceSelection(text);
        m_box->setCursorPosition(m_box->length());
    };
    // The text ends in a line break, so the last row is blank and the caret stands on it.
    m_box->setText(QStringLiteral("a record\r\n").repeated(100));
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    QCOMPARE(bar->value(), bar->maximum());

    // This moves the view alone. The caret stays at the end of the text, out of sight.
    bar->setValue(0);
    QVERIFY(!m_box->followsEnd());
    for (int i = 0; i < recordsWhileHeld; ++i)
        record(QStringLiteral("held %1\r\n").arg(i));
    QTRY_VERIFY(!m_box->refreshPending());
    // The records moved the caret as well, yet the view holds its place: a caret move at the end
    // does not scroll while following is off.
    QCOMPARE(bar->value(), 0);

    // The key brings the view to the end at once, not with the next record.
    QTest::keyClick(m_box.get(), Qt::Key_End, Qt::KeyboardModifiers(modifiers));
    QVERIFY(m_box->followsEnd());
    QTRY_VERIFY(!m_box->refreshPending());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(m_box->cursorPosition(), m_box->length());
    // One more record shows that following lasts beyond the key press itself.
    record(QStringLiteral("after\r\n"));
    QTRY_VERIFY(!m_box->refreshPending());
    QCOMPARE(bar->value(), bar->maximum());
    QCOMPARE(pixelsUnlikeAFreshPaint(), 0);
}

// Looks for the exact colours in a picture of the box: the base in an empty corner, the text
// colour somewhere within the letters. Changing the base must show in the next picture.
void TestTerminalBox::coloursArePainted()
{
    m_box->setText(QStringLiteral("WWWW"));
    QCOMPARE(m_box->textColor(), QColor(0xFF, 0x00, 0x00));
    QCOMPARE(m_box->baseColor(), QColor(0xC0, 0xFF, 0xC0));
    const QRect view = m_box->viewport()->geometry();
    QImage image = m_box->grab().toImage();
    // Two pixels in from the bottom right corner of the viewport, well clear of the single row of
    // text.
    QCOMPARE(image.pixelColor(view.right() - 2, view.bottom() - 2), QColor(0xC0, 0xFF, 0xC0));
    bool red = false;
    // The cells are in viewport coordinates and the picture starts at the box's corner, hence the
    // shift.
    const QRect glyphs = m_box->characterRect(0).united(m_box->characterRect(3)).translated(view.topLeft());
    for (int y = glyphs.top(); y <= glyphs.bottom() && !red; ++y)
        for (int x = glyphs.left(); x <= glyphs.right() && !red; ++x)
            red = image.pixelColor(x, y) == QColor(0xFF, 0x00, 0x00);
    QVERIFY(red);

    m_box->setBaseColor(QColor(0xFF, 0xC0, 0xFF));
    image = m_box->grab().toImage();
    QCOMPARE(image.pixelColor(view.right() - 2, view.bottom() - 2), QColor(0xFF, 0xC0, 0xFF));
}

void TestTerminalBox::recordsReachTheInkColour_data()
{
    QTest::addColumn<QColor>("base");
    QTest::addColumn<QString>("name"); // the record's name field: Latin or Thai

    const QColor green(0xC0, 0xFF, 0xC0); // channel 1
    const QColor pink(0xFF, 0xC0, 0xFF);  // channel 2
    const QString latin = QStringLiteral("Somchai Jaidee");
    const QString thai = QString::fromUtf8("\u0E2A\u0E21\u0E0A\u0E32\u0E22 \u0E43\u0E08\u0E14\u0E35"); // a Thai name
    QTest::newRow("Latin name, channel 1") << green << latin;
    QTest::newRow("Thai name, channel 1") << green << thai;
    QTest::newRow("Latin name, channel 2") << pink << latin;
    QTest::newRow("Thai name, channel 2") << pink << thai;
}

// Measures the ink of a painted record in three ways: the share of inked pixels in the pure text
// colour, how many glyphs reach that colour at all, and whether the name looks as heavy as the
// digits before it.
void TestTerminalBox::recordsReachTheInkColour()
{
    QFETCH(QColor, base);
    QFETCH(QString, name);

    // The text is red on the box's pale base, the window's own colours: low contrast, so
    // the strokes must reach the ink colour itself, not a blend of it with the base.
    m_box->setBaseColor(base);
    const QString head = QStringLiteral("12/24 08:15  204  ");
    const QString record = head + name + QStringLiteral("    0812345678  00:02:31 THB 4.00\r\n");
    m_box->setText(record);
    m_box->setCursorPosition(m_box->length()); // the caret on the row below
    QTRY_VERIFY(!m_box->refreshPending());
    // A picture of the viewport alone, so characterRect() applies without a shift.
    const QImage image = m_box->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The mask drops the alpha byte here, in the base colour and in the pixels, so that equal
    // colours compare equal.
    const QRgb ink = m_box->textColor().rgb() & 0xffffff;
    const QRgb bare = base.rgb() & 0xffffff;
    // How much ink a pixel holds, from the channel in which base and ink differ most.
    const int channel = qGreen(bare) - qGreen(ink) >= qBlue(bare) - qBlue(ink) ? 8 : 0;
    // Gives 0 for bare base, 1 for full ink and a fraction between. On the green base the green
    // channel runs from 255 to 0, so a pixel with green 128 holds (255 - 128) / 255, about 0.5. On
    // the pink base blue has the wider range and is used instead.
    auto inkOf = [&](QRgb pixel) {
        const int b = int((bare >> channel) & 0xff);
        const int t = int((ink >> channel) & 0xff);
        return double(b - int((pixel >> channel) & 0xff)) / (b - t);
    };
    struct Tally
    {
        int inked = 0;     // pixels not of the base colour
        int fullInk = 0;   // pixels exactly of the text colour
        double amount = 0; // the ink they hold together
    };
    // Sums up the ink in the cells of characters from to - 1, with the end excluded. Joining the
    // cells in a region first means that a pixel in two overlapping cells is counted once.
    auto tally = [&](int from, int to) {
        Tally t;
        QRegion area;
        for (int i = from; i < to; ++i)
            area += m_box->characterRect(i) & image.rect();
        for (const QRect &r : area) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                for (int x = r.left(); x <= r.right(); ++x) {
                    const QRgb pixel = image.pixel(x, y) & 0xffffff;
                    if (pixel == bare)
                        continue;
                    ++t.inked;
                    t.fullInk += pixel == ink;
                    t.amount += inkOf(pixel);
                }
            }
        }
        return t;
    };
    // Leaves out the CR LF at the end of the record.
    const int end = int(record.size()) - 2;
    const Tally whole = tally(0, end);
    // The share below divides by this count, so it must not be zero.
    QVERIFY(whole.inked > 0);
    const double share = double(whole.fullInk) / whole.inked;
    QVERIFY2(share >= 0.05, qPrintable(QStringLiteral("%1 of %2 ink pixels in the text colour").arg(whole.fullInk).arg(whole.inked)));

    // Glyph by glyph: most reach the ink colour somewhere (a stem, a bar).
    int glyphs = 0;
    int reaching = 0;
    for (int i = 0; i < end; ++i) {
        const QChar c = record.at(i);
        // Blanks hold no ink, and a non-spacing mark is drawn with its base letter, so neither
        // counts as a glyph of its own.
        if (c.isSpace() || c.category() == QChar::Mark_NonSpacing)
            continue;
        ++glyphs;
        reaching += tally(i, i + 1).fullInk > 0;
    }
    // The bound is one third, written as a product to stay in whole numbers: of 30 glyphs, 10 must
    // reach the colour.
    QVERIFY2(reaching * 3 >= glyphs, qPrintable(QStringLiteral("%1 of %2 glyphs reach the text colour").arg(reaching).arg(glyphs)));

    // The name looks of the same weight as the digits beside it: ink per inked pixel.
    const Tally digits = tally(0, int(head.size()));
    const int nameAt = int(head.size());
    const Tally named = tally(nameAt, nameAt + int(name.size()));
    const double ratio = (named.amount / named.inked) / (digits.amount / digits.inked);
    // The limits mirror each other, 1 / 1.25 being 0.8, so neither side may be much heavier. If
    // either part had no ink at all, the ratio would not be a number and the check would fail.
    QVERIFY2(ratio > 0.8 && ratio < 1.25, qPrintable(QStringLiteral("the name's strokes hold %1 times the ink of the digits'").arg(ratio)));
}

// A burst of 500 appends, with no event processed in between, must end in a single paint.
void TestTerminalBox::appendsAreCoalescedIntoOnePaint()
{
    m_box->setText(letters(100));
    QTRY_VERIFY(!m_box->viewport()->visibleRegion().isEmpty());
    // Lets paints that are already due happen before the counter is installed, so that they are
    // not taken for the burst's.
    QCoreApplication::processEvents();
    PaintCounter counter;
    m_box->viewport()->installEventFilter(&counter);
    for (int i = 0; i < 500; ++i) {
        m_box->setCursorPosition(m_box->length());
        m_box->replaceSelection(QStringLiteral("x"));
    }
    QTRY_VERIFY(counter.paints > 0);
    // Another pass of the event loop, so that a second paint would be counted before the
    // comparison.
    QCoreApplication::processEvents();
    QCOMPARE(counter.paints, 1);
}

void TestTerminalBox::partialRepaintsMatchAFullPaint_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("steps"); // each appended at the end, events processed after it
    QTest::addColumn<int>("editAt");        // where the last step goes instead, -1 for the end

    QTest::newRow("characters onto a long line") << letters(3000) << QStringList{ "a", "b", "c", "d", "e" } << -1;
    QTest::newRow("new rows scroll the box")
        << QStringLiteral("gjpqy\r\n").repeated(30) + letters(50) << QStringList{ "\r\n", "gg", "\r\n", "yyy\r\n", letters(90), "z" } << -1;
    // Records ending in a line break into a full box: the blank bottom row stays put.
    QTest::newRow("records into a full box")
        << QStringLiteral("abc\r\n").repeated(30)
        << QStringList{ "a record\r\n", "another\r\n", "half a line", " and its end\r\n", letters(150) + "\r\n",
                        "\r\n", "last\r\n" }
        << -1;
    // The caret sits at the end of a full row, then the next character wraps.
    m_box->setText(letters(300));
    // Ends as the index of the first character on the second row, which is the number of
    // characters in a full row. It is measured because it depends on the font. The text set for
    // this does not reach the tests, as init() clears it before each row.
    int perRow = 1;
    while (m_box->characterRect(perRow).top() == m_box->characterRect(0).top())
        ++perRow;
    QTest::newRow("caret at a wrap point") << letters(perRow) << QStringList{ "", "x", "y" } << -1;
    // "q" is added at the end, then "r" goes in at position 7, so the rows below it have to shift
    // as well.
    QTest::newRow("typing in the middle") << letters(400) << QStringList{ "q", "r" } << 7;
    // The empty last step at position 0 removes the whole text, so rows that were painted must
    // become bare again.
    QTest::newRow("lines removed") << QStringLiteral("ab\r\ncd\r\nef\r\ngh") << QStringList{ "x", "" } << 0;
}

// Applies the steps one at a time, letting each reach the screen, then compares the sum of those
// partial paints with one full paint. Stale or misplaced pixels from any step show up as a
// difference, unless a later step painted over them.
void TestTerminalBox::partialRepaintsMatchAFullPaint()
{
    QFETCH(QString, start);
    QFETCH(QStringList, steps);
    QFETCH(int, editAt);

    m_box->setText(start);
    m_box->setCursorPosition(m_box->length());
    // Repaints come at most once a frame: wait for the one due, then let it land.
    auto settle = [this] {
        QTRY_VERIFY(!m_box->refreshPending());
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    settle();
    for (int i = 0; i < steps.size(); ++i) {
        const bool last = i == steps.size() - 1;
        // Only the last step can go elsewhere. The steps before it are appended at the end in
        // every row.
        if (last && editAt >= 0) {
            m_box->setCursorPosition(editAt);
            // An empty last step removes everything after the edit point instead.
            m_box->setSelectionLength(steps[i].isEmpty() ? m_box->length() : 0);
        } else {
            m_box->setCursorPosition(m_box->length());
        }
        m_box->replaceSelection(steps[i]);
        // As ShowData leaves it: the caret after the new text, in view.
        if (!(last && editAt >= 0))
            m_box->setCursorPosition(m_box->length());
        settle();
    }
    if (editAt < 0) {
        QScrollBar *bar = m_box->verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum()); // the view follows the end
    }
    QCOMPARE(pixelsUnlikeAFreshPaint(), 0);
}

// Counts differing pixels within the viewport; the frame and the scroll bar are left out. Callers
// must let the pending refresh land first, or the screen would still show the old text. A size
// mismatch gives -1, which also fails a comparison with 0.
int TestTerminalBox::pixelsUnlikeAFreshPaint() const
{
    // What the screen holds after the partial repaints against a paint from scratch.
    const QImage shown = m_box->screen()->grabWindow(m_box->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = m_box->grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return -1;
    const QRect view = m_box->viewport()->geometry();
    int differing = 0;
    for (int y = view.top(); y <= view.bottom(); ++y)
        for (int x = view.left(); x <= view.right(); ++x)
            differing += shown.pixel(x, y) != fresh.pixel(x, y);
    return differing;
}

// Two changes within one refresh, with a scroll between them. The bottom row then holds something
// other than what it had when the scroll was worked out, and the final picture must still be
// right.
void TestTerminalBox::bottomRowEditedAfterAScrollBetweenPaints()
{
    // A full box at its end, the blank end line at the bottom.
    m_box->setText(QStringLiteral("abc\r\n").repeated(30));
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    // A new row scrolls the view before the refresh: asking where a point is lays the
    // rows out and brings the caret into view at once.
    m_box->replaceSelection(QStringLiteral("a record\r\n"));
    m_box->setCursorPosition(m_box->length());
    // The returned position is not used; the call is made for the layout and scroll it brings
    // about.
    m_box->positionAt(QPoint(4, 4));
    // Then, still before the refresh, the blank bottom row gets text.
    m_box->replaceSelection(QStringLiteral("half"));
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(pixelsUnlikeAFreshPaint(), 0);
}

void TestTerminalBox::appendRepaintsOnlyItsRows_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("appended");
    QTest::addColumn<int>("rows"); // rows the paint may cover

    const QString lines = QStringLiteral("abc\r\n").repeated(3) + QStringLiteral("abc");
    QTest::newRow("a character onto the last row") << lines << QStringLiteral("d") << 1;
    QTest::newRow("a new line below") << lines << QStringLiteral("\r\nxyz") << 2;
    // The record's row, and of the blank row under it only the caret: the row and the
    // strip below it, which the scroll would bare, stay as they were.
    QTest::newRow("a record filling a box that scrolls")
        << QStringLiteral("abc\r\n").repeated(30) << QStringLiteral("a record\r\n") << 2;
    // A line without its break yet: the scroll bares the strip under the last row.
    QTest::newRow("half a record into a box that scrolls")
        << QStringLiteral("abc\r\n").repeated(30) + QStringLiteral("abc") << QStringLiteral("\r\nhalf") << 2;
}

// Joins the areas painted after one append and compares their height with that of the rows which
// changed.
void TestTerminalBox::appendRepaintsOnlyItsRows()
{
    QFETCH(QString, start);
    QFETCH(QString, appended);
    QFETCH(int, rows);

    m_box->setText(start);
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    // Installed only after the starting text has been painted, since that paint covers far more.
    PaintRegions regions;
    m_box->viewport()->installEventFilter(&regions);
    m_box->replaceSelection(appended);
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(regions.paints > 0);
    // Gives a second paint the chance to be joined in before the height is taken.
    QCoreApplication::processEvents();
    // Not the rows above, nor the empty part of the box below the text; a box that
    // scrolls with text in its last row also paints the strip under it that the
    // scroll bared.
    const int rowHeight = m_box->characterRect(0).height();
    // The text's first character sits above the view once the box has scrolled.
    const int margin = m_box->characterRect(0).top() + m_box->verticalScrollBar()->value() * rowHeight;
    // The height left under the last whole row. For example, with rows 18 high, 25 rows scrolled
    // and the first character at -446, the margin is -446 + 450 = 4; a viewport of 120 and a page
    // of 6 rows then leave 120 - 4 - 108 = 8.
    const int strip = m_box->viewport()->height() - margin - m_box->verticalScrollBar()->pageStep() * rowHeight;
    // The strip is allowed only if the box has scrolled and its last row holds text. After a
    // closing line break the last row is blank, and the strip need not be painted again.
    const bool bared = m_box->verticalScrollBar()->value() > 0 && !m_box->text().endsWith(QStringLiteral("\r\n"));
    const int allowed = rows * rowHeight + (bared ? strip : 0);
    // The bounding rectangle includes gaps, so two small paints far apart would fail as well.
    QVERIFY2(regions.painted.boundingRect().height() <= allowed,
             qPrintable(QStringLiteral("painted %1 pixels high, allowed %2").arg(regions.painted.boundingRect().height()).arg(allowed)));
}

// Adds lines at the end of a long text and expects no paint of the scroll bar, although its range
// changes each time.
void TestTerminalBox::scrollBarRepaintsOnlyWhenItMoves()
{
    // With the view at the end of a long text, a new line moves neither the handle
    // (at the bottom, as small as it gets) nor anything else the bar shows.
    m_box->setText(QStringLiteral("a line\r\n").repeated(1000));
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QScrollBar *bar = m_box->verticalScrollBar();
    PaintCounter counter;
    // The filter sits on the bar itself, so paints of the text are not counted.
    bar->installEventFilter(&counter);
    for (int i = 0; i < 5; ++i) {
        m_box->replaceSelection(QStringLiteral("one more\r\n"));
        m_box->setCursorPosition(m_box->length());
        QTRY_VERIFY(!m_box->refreshPending());
        QCoreApplication::processEvents();
    }
    QCOMPARE(bar->value(), bar->maximum());
    // 1000 lines, 5 more and the blank row at the end make 1006 rows, of which one page is in
    // view.
    QCOMPARE(bar->maximum(), 1006 - bar->pageStep()); // the rows did change
    QCOMPARE(counter.paints, 0);

    // Moving the handle must paint the bar, which also proves that the counter was working while
    // it stood at 0.
    bar->setValue(0);
    QTRY_COMPARE(counter.paints, 1);
}

// paintPending() must paint before it returns if the last paint was more than a frame ago, and may
// put the paint off if it was not. Either way a change is painted once.
void TestTerminalBox::changesPaintAtOnceAfterAQuietFrame()
{
    m_box->setText(QStringLiteral("a record\r\n").repeated(20));
    m_box->setCursorPosition(m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    PaintCounter counter;
    m_box->viewport()->installEventFilter(&counter);
    QElapsedTimer quiet;
    quiet.start();
    // Waiting this way keeps the event loop running, and nothing is due for painting meanwhile, so
    // the time really is quiet.
    QTRY_VERIFY(quiet.elapsed() > 40); // milliseconds: more than a frame since the last paint
    // A chunk's handling ends with paintPending(): after a quiet frame the record is on
    // screen when that returns, not one pass of the event loop later.
    for (int i = 0; i < 3; ++i) {
        const int before = counter.paints;
        m_box->replaceSelection(QStringLiteral("one more\r\n"));
        m_box->setCursorPosition(m_box->length());
        if (i == 0) {
            m_box->paintPending();
            // Compared directly and without a retry, because a paint that came with a later event
            // would not meet the rule.
            QCOMPARE(counter.paints, before + 1);
            QVERIFY(!m_box->refreshPending());
        } else {
            // Within a frame of that paint, or later: either way it lands, once.
            m_box->paintPending();
            QTRY_VERIFY(!m_box->refreshPending());
            QCOMPARE(counter.paints, before + 1);
        }
    }
    QCOMPARE(m_box->verticalScrollBar()->value(), m_box->verticalScrollBar()->maximum());
}

// Reads and changes the box through Qt's accessibility interfaces, and checks that offsets there
// mean the same as in the box itself.
void TestTerminalBox::accessibility()
{
    m_box->setText(QStringLiteral("ab\r\ncd"));
    m_box->setCursorPosition(1);
    // Qt's accessibility cache owns the interface, so the test must not delete it.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(m_box.get());
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().multiLine);
    QVERIFY(iface->state().editable);
    QCOMPARE(iface->text(QAccessible::Value), QStringLiteral("ab\r\ncd"));
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), 6);
    QCOMPARE(text->cursorPosition(), 1);
    // The end offset is excluded: 2 to 6 covers the line break and "cd".
    QCOMPARE(text->text(2, 6), QStringLiteral("\r\ncd"));
    // The arguments are the selection's index, its start and its end, and not a length as in
    // setSelectionLength().
    text->setSelection(0, 4, 6);
    QCOMPARE(m_box->selectedText(), QStringLiteral("cd"));
    QAccessibleEditableTextInterface *editable = iface->editableTextInterface();
    QVERIFY(editable);
    // "cd" is still selected here. The text must go in at offset 0 and leave the selected
    // characters alone, unlike replaceSelection().
    editable->insertText(0, QStringLiteral("Z"));
    QCOMPARE(m_box->text(), QStringLiteral("Zab\r\ncd"));
}

// Supplies main() with a QApplication, which widgets need, and runs the slots. The class is
// declared in a .cpp file, so the code moc generates for it has to be included after it.
QTEST_MAIN(TestTerminalBox)
#include "tst_terminalbox.moc"
