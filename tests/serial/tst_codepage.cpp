#include "codepage.h"

#include <QSet>
#include <QTest>

class TestCodePage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everyByteRoundTrips()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = CodePage::toUnicode(all);
        QCOMPARE(text.size(), 256);
        QSet<QChar> distinct(text.begin(), text.end());
        QCOMPARE(distinct.size(), 256);
        QCOMPARE(CodePage::fromUnicode(text), all);
        for (int b = 0; b < 256; ++b)
            QCOMPARE(text[b].unicode(), CodePage::charFor(uchar(b)));
    }

    void knownCharacters_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<int>("unicode");
        QTest::newRow("ascii A") << 0x41 << 0x41;
        QTest::newRow("control CR") << 0x0D << 0x0D;
        QTest::newRow("euro") << 0x80 << 0x20AC;
        QTest::newRow("ellipsis") << 0x85 << 0x2026;
        QTest::newRow("left single quote") << 0x91 << 0x2018;
        QTest::newRow("bullet") << 0x95 << 0x2022;
        QTest::newRow("em dash") << 0x97 << 0x2014;
        QTest::newRow("nbsp") << 0xA0 << 0xA0;
        QTest::newRow("ko kai") << 0xA1 << 0x0E01;
        QTest::newRow("phinthu") << 0xDA << 0x0E3A;
        QTest::newRow("baht sign") << 0xDF << 0x0E3F;
        QTest::newRow("khomut") << 0xFB << 0x0E5B;
        QTest::newRow("undefined 0x81") << 0x81 << 0xF781;
        QTest::newRow("undefined 0xDB") << 0xDB << 0xF7DB;
        QTest::newRow("undefined 0xFF") << 0xFF << 0xF7FF;
    }
    void knownCharacters()
    {
        QFETCH(int, byte);
        QFETCH(int, unicode);
        QCOMPARE(int(CodePage::charFor(uchar(byte))), unicode);
        QCOMPARE(CodePage::fromUnicode(QString(QChar(unicode))), QByteArray(1, char(byte)));
    }

    void charactersOutsideTheTableBecomeQuestionMarks_data()
    {
        QTest::addColumn<int>("unicode");
        QTest::newRow("e acute") << 0xE9;
        QTest::newRow("Thai gap U+0E3B") << 0x0E3B;
        QTest::newRow("private use of a defined byte") << 0xF7A1;
        QTest::newRow("CJK") << 0x4E2D;
    }
    void charactersOutsideTheTableBecomeQuestionMarks()
    {
        QFETCH(int, unicode);
        const QString text = QStringLiteral("a") + QChar(unicode) + QStringLiteral("b");
        QCOMPARE(CodePage::fromUnicode(text), QByteArray("a?b"));
    }
};

QTEST_GUILESS_MAIN(TestCodePage)
#include "tst_codepage.moc"
