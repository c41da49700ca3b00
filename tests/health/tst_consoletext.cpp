// What reaches the console of text from the store, a box or the command line.
#include "consoletext.h"

#include <QTest>

class TestConsoleText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlCharactersAreWrittenOut_data();
    void controlCharactersAreWrittenOut();
};

void TestConsoleText::controlCharactersAreWrittenOut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << QStringLiteral("Cannot write 122226.txt") << QStringLiteral("Cannot write 122226.txt");
    QTest::newRow("line breaks and tabs stay") << QStringLiteral("a\n\tb") << QStringLiteral("a\n\tb");
    QTest::newRow("escape sequence") << QStringLiteral("/dev/tty\x1b[2JUSB0") << QStringLiteral("/dev/tty\\x1B[2JUSB0");
    QTest::newRow("title and bell") << QStringLiteral("\x1b]0;x\x07") << QStringLiteral("\\x1B]0;x\\x07");
    QTest::newRow("carriage return, NUL, DEL") << QStringLiteral("a\rb") + QChar(0) + QStringLiteral("\x7f")
                                               << QStringLiteral("a\\x0Db\\x00\\x7F");
    QTest::newRow("C1 control") << QString(QChar(0x9B)) + QStringLiteral("2J") << QStringLiteral("\\x9B2J");
    QTest::newRow("Thai stays") << QStringLiteral("ติดต่อ") << QStringLiteral("ติดต่อ");
}

void TestConsoleText::controlCharactersAreWrittenOut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ConsoleText::escaped(text), shown);
}

QTEST_GUILESS_MAIN(TestConsoleText)
#include "tst_consoletext.moc"
