// What keys and pasted text send while a box's port is open, key by key.
#include "keycodes.h"

#include <QKeyEvent>
#include <QTest>

// keys() asks about the clipboard and control codes, pastedText() passes a plain string to
// typedCodes(), and typedKeys() passes a key event to the other overload of it. The two overloads
// treat the same character differently in places: a pasted tab gives 9, a Tab key event gives
// nothing.
class TestKeyCodes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keys_data();
    void keys();
    void pastedText_data();
    void pastedText();
    void typedKeys_data();
    void typedKeys();
};

using Clipboard = KeyCodes::Clipboard;
// addColumn and QFETCH carry the enum through Qt's meta-type system, so it is declared here,
// before its first use in a column.
Q_DECLARE_METATYPE(KeyCodes::Clipboard)

void TestKeyCodes::keys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("selection");
    // 0 stands for no control code.
    QTest::addColumn<int>("openCode");         // the code it sends with the line open
    QTest::addColumn<Clipboard>("openAction");   // with the line open
    QTest::addColumn<Clipboard>("closedAction"); // with the line closed
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    const int alt = int(Qt::AltModifier);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << false << 9 << Clipboard::None << Clipboard::None;
    QTest::newRow("Shift+Tab keeps moving the focus back") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << false
                                                           << 0 << Clipboard::None << Clipboard::None;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false << 27 << Clipboard::None << Clipboard::None;
    // A letter gives its place in the alphabet: A is 1, D is 4, Z is 26. Shift does not change the
    // number.
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << false << 1 << Clipboard::None << Clipboard::None;
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << false << 26 << Clipboard::None << Clipboard::None;
    QTest::newRow("Ctrl+Shift+D") << int(Qt::Key_D) << ctrlShift << false << 4 << Clipboard::None << Clipboard::None;
    QTest::newRow("Ctrl+Shift+F is the window's") << int(Qt::Key_F) << ctrlShift << false << 0 << Clipboard::None
                                                  << Clipboard::None;
    // The selection decides only while the line is open: with nothing selected the key is left to
    // send 3. With the line closed it is Copy either way.
    QTest::newRow("Ctrl+C, nothing selected") << int(Qt::Key_C) << ctrl << false << 3 << Clipboard::None
                                              << Clipboard::Copy;
    // The 3 here is not compared, because keys() looks at the code only when the open action is
    // None. The same goes for the 22 in the Ctrl+V rows.
    QTest::newRow("Ctrl+C, text selected") << int(Qt::Key_C) << ctrl << true << 3 << Clipboard::Copy << Clipboard::Copy;
    QTest::newRow("Ctrl+Shift+C") << int(Qt::Key_C) << ctrlShift << false << 3 << Clipboard::Copy << Clipboard::Copy;
    QTest::newRow("Ctrl+V") << int(Qt::Key_V) << ctrl << false << 22 << Clipboard::Paste << Clipboard::Paste;
    QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << ctrlShift << false << 22 << Clipboard::Paste
                                  << Clipboard::Paste;
    QTest::newRow("Alt+A is no control code") << int(Qt::Key_A) << alt << false << 0 << Clipboard::None
                                              << Clipboard::None;
    QTest::newRow("Ctrl+1 is no control code") << int(Qt::Key_1) << ctrl << false << 0 << Clipboard::None
                                               << Clipboard::None;
    QTest::newRow("plain letter") << int(Qt::Key_A) << 0 << false << 0 << Clipboard::None << Clipboard::None;
}

// Asks for the clipboard action twice for the same event, with the line open and with it closed,
// as the last argument says.
void TestKeyCodes::keys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, selection);
    QFETCH(int, openCode);
    QFETCH(Clipboard, openAction);
    QFETCH(Clipboard, closedAction);
    // The event carries no text, so the answers have to come from the key and the modifiers alone.
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    const Clipboard open = KeyCodes::clipboardAction(event, selection, true);
    QCOMPARE(open, openAction);
    // A key the clipboard takes sends nothing; the box asks for the code only after.
    if (open == Clipboard::None)
        QCOMPARE(int(KeyCodes::controlCode(event)), openCode);
    QCOMPARE(KeyCodes::clipboardAction(event, selection, false), closedAction);
}

// The codes are UTF-16 units, and each line break becomes 13, the code of Enter.
void TestKeyCodes::pastedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<quint16>>("codes");
    QTest::newRow("letters") << QStringLiteral("ab") << QList<quint16>{ 'a', 'b' };
    QTest::newRow("LF") << QStringLiteral("a\nb") << QList<quint16>{ 'a', 13, 'b' };
    // Four characters give three codes: the LF right after a CR adds nothing of its own.
    QTest::newRow("CR LF is one Enter") << QStringLiteral("a\r\nb") << QList<quint16>{ 'a', 13, 'b' };
    QTest::newRow("lone CR") << QStringLiteral("a\rb") << QList<quint16>{ 'a', 13, 'b' };
    // Only CR followed by LF is a pair. Here the LF comes first, so each of the two gives its own
    // 13.
    QTest::newRow("LF CR is two") << QStringLiteral("\n\r") << QList<quint16>{ 13, 13 };
    // No character follows this CR, and it must still give its 13.
    QTest::newRow("trailing CR") << QStringLiteral("a\r") << QList<quint16>{ 'a', 13 };
    QTest::newRow("Thai and tab") << QStringLiteral("ก\t") << QList<quint16>{ 0x0E01, 9 };
    QTest::newRow("empty") << QString() << QList<quint16>{};
}

void TestKeyCodes::pastedText()
{
    QFETCH(QString, text);
    QFETCH(QList<quint16>, codes);
    QCOMPARE(KeyCodes::typedCodes(text), codes);
}

// Here the text in the event matters as well as the key: typed characters come from it, while
// shortcuts and some keys must give an empty list even though they carry text.
void TestKeyCodes::typedKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("text"); // what the key event carries
    QTest::addColumn<QList<quint16>>("codes");
    const int ctrl = int(Qt::ControlModifier);
    QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a" << QList<quint16>{ 'a' };
    QTest::newRow("Shift+letter") << int(Qt::Key_A) << int(Qt::ShiftModifier) << "A" << QList<quint16>{ 'A' };
    // With Key_unknown the key says nothing about the character, so the code can come only from
    // the text.
    QTest::newRow("Thai") << int(Qt::Key_unknown) << 0 << "\u0E01" << QList<quint16>{ 0x0E01 };
    QTest::newRow("composed text") << int(Qt::Key_unknown) << 0 << "ab" << QList<quint16>{ 'a', 'b' };
    // AltGr is given as Ctrl and Alt together. Either one alone makes a shortcut, as the rows
    // below show, but the pair must let the character through.
    QTest::newRow("AltGr") << int(Qt::Key_At) << int(Qt::ControlModifier | Qt::AltModifier) << "@" << QList<quint16>{ '@' };
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0 << "\b" << QList<quint16>{ 8 };
    QTest::newRow("Return") << int(Qt::Key_Return) << 0 << "\r" << QList<quint16>{ 13 };
    QTest::newRow("Enter on the keypad") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "\r" << QList<quint16>{ 13 };
    // The event does carry a character, 0x13, which is 19 for S, but Ctrl alone keeps it from
    // being typed.
    QTest::newRow("Ctrl+letter is a shortcut") << int(Qt::Key_S) << ctrl << "\x13" << QList<quint16>{};
    QTest::newRow("Alt+letter is a shortcut") << int(Qt::Key_F) << int(Qt::AltModifier) << "f" << QList<quint16>{};
    QTest::newRow("Meta+letter is a shortcut") << int(Qt::Key_F) << int(Qt::MetaModifier) << "f" << QList<quint16>{};
    QTest::newRow("Tab with the line closed") << int(Qt::Key_Tab) << 0 << "\t" << QList<quint16>{};
    // Delete carries the control character 0x7f and must send nothing, whereas the \b of Backspace
    // is passed on as 8. Control characters in the text therefore cannot be let through or dropped
    // as one group.
    QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << "\x7f" << QList<quint16>{};
    // No text gives an empty list, not a code of 0.
    QTest::newRow("an arrow") << int(Qt::Key_Left) << 0 << "" << QList<quint16>{};
}

void TestKeyCodes::typedKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, text);
    QFETCH(QList<quint16>, codes);
    const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
    QCOMPARE(KeyCodes::typedCodes(event), codes);
}

QTEST_MAIN(TestKeyCodes)
#include "tst_keycodes.moc"
