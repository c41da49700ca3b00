// The lines and records of a day file, the time a record carries, and which files
// of the capture folder are day files and in what order.
#include "dayfilelist.h"
#include "lineindex.h"
#include "recordtime.h"

#include "testfiles.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

class TestDayFileLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linesAndRecords_data();
    void linesAndRecords();
    void piecesGiveTheSameIndex();
    void countingOnlyCountsAlike();
    void lineAtOffset();
    void recordTime_data();
    void recordTime();
    void dayOfName_data();
    void dayOfName();
    void listNewestFirstFallbackLast();
};

namespace {
// The lines' contents as the index cuts the bytes.
QList<QByteArray> contents(const LineIndex &index, const QByteArray &bytes)
{
    QList<QByteArray> lines;
    for (qsizetype line = 0; line < index.lineCount(); ++line)
        lines.append(bytes.mid(index.lineStart(line), index.lineEnd(line) - index.lineStart(line)));
    return lines;
}

LineIndex indexOf(const QByteArray &bytes, qsizetype piece)
{
    LineIndex index;
    for (qsizetype at = 0; at < bytes.size(); at += piece)
        index.append(QByteArrayView(bytes).sliced(at, std::min(piece, bytes.size() - at)));
    return index;
}
}

void TestDayFileLines::linesAndRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<qint64>("records");
    QTest::newRow("empty file") << QByteArray() << QList<QByteArray>{ "" } << qint64(0);
    QTest::newRow("records as the capture writes them")
        << QByteArray("AB\r\nC\r\n") << QList<QByteArray>{ "AB", "C", "" } << qint64(2);
    // A phone system's own CR LF, then the capture's: an empty line between records.
    QTest::newRow("empty lines are left out")
        << QByteArray("\r\n201 0812345678\r\n\r\n202 021234567\r\n\r\n\n\r")
        << QList<QByteArray>{ "201 0812345678", "202 021234567", "" } << qint64(2);
    QTest::newRow("lone CR and lone LF end lines")
        << QByteArray("a\rb\nc\n\rd") << QList<QByteArray>{ "a", "b", "c", "d" } << qint64(4);
    QTest::newRow("blanks and tabs are no record") << QByteArray("  \t\r\n x\r\n")
                                          << QList<QByteArray>{ "  \t", " x", "" } << qint64(1);
    QTest::newRow("a record without its line break yet") << QByteArray("one\r\ntw")
                                                        << QList<QByteArray>{ "one", "tw" } << qint64(2);
    const QByteArray longRun(LineIndex::MaxLineBytes * 2 + 5, 'x');
    QTest::newRow("a long run is cut, one record")
        << longRun + "\r\n"
        << QList<QByteArray>{ longRun.first(LineIndex::MaxLineBytes), longRun.first(LineIndex::MaxLineBytes), "xxxxx",
                              "" }
        << qint64(1);
    const QByteArray exact(LineIndex::MaxLineBytes, 'y');
    QTest::newRow("a line of exactly the longest length") << exact + "\r\nz"
                                                           << QList<QByteArray>{ exact, "z" } << qint64(2);
    QTest::newRow("bytes above 127 are text") << QByteArray("\xca\xc1\xaa\xd2\xc2\r\n")
                                              << QList<QByteArray>{ "\xca\xc1\xaa\xd2\xc2", "" } << qint64(1);
}

void TestDayFileLines::linesAndRecords()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(qint64, records);
    // Whole, and in pieces that split every CR LF pair somewhere.
    for (const qsizetype piece : { qsizetype(1 << 20), qsizetype(1), qsizetype(3) }) {
        const LineIndex index = indexOf(bytes, piece);
        QCOMPARE(index.size(), bytes.size());
        QCOMPARE(contents(index, bytes), lines);
        QCOMPARE(index.lineCount(), lines.size());
        QCOMPARE(index.records(), records);
    }
}

void TestDayFileLines::piecesGiveTheSameIndex()
{
    // Random bytes rich in CR, LF and blanks, cut into random pieces.
    QRandomGenerator random(20261226);
    QByteArray bytes;
    const char alphabet[] = { '\r', '\n', ' ', '\t', 'a', '\xca', '1' };
    for (int i = 0; i < 20000; ++i)
        bytes.append(alphabet[random.bounded(int(sizeof alphabet))]);
    bytes.append(QByteArray(3 * LineIndex::MaxLineBytes, 'q'));
    const LineIndex whole = indexOf(bytes, bytes.size());
    LineIndex pieces;
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype size = std::min<qsizetype>(random.bounded(1, 9), bytes.size() - at);
        pieces.append(QByteArrayView(bytes).sliced(at, size));
        at += size;
    }
    QCOMPARE(contents(pieces, bytes), contents(whole, bytes));
    QCOMPARE(pieces.records(), whole.records());
    QCOMPARE(pieces.longestLine(), whole.longestLine());
}

void TestDayFileLines::countingOnlyCountsAlike()
{
    const QByteArray bytes = "x\r\n\r\ny\rz\n\n" + QByteArray(LineIndex::MaxLineBytes + 1, 'w') + "\r";
    LineIndex kept;
    LineIndex counted(LineIndex::Keep::CountOnly);
    for (const char c : bytes) {
        kept.append(QByteArrayView(&c, 1));
        counted.append(QByteArrayView(&c, 1));
    }
    QCOMPARE(counted.records(), kept.records());
    QCOMPARE(counted.lineCount(), kept.lineCount());
    QCOMPARE(counted.records(), qint64(4));
}

void TestDayFileLines::lineAtOffset()
{
    const QByteArray bytes("ab\r\ncd\ne");
    const LineIndex index = indexOf(bytes, bytes.size());
    const QList<qsizetype> expected{ 0, 0, 0, 0, 1, 1, 1, 2 };
    for (qsizetype offset = 0; offset < bytes.size(); ++offset)
        QCOMPARE(index.lineAt(offset), expected.at(offset));
    QCOMPARE(index.lineAt(bytes.size() + 10), qsizetype(2));
}

void TestDayFileLines::recordTime_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QByteArray>("time");
    QTest::newRow("time with seconds") << QByteArray("12/26/26 14:02:33 201 0812345678") << QByteArray("14:02:33");
    QTest::newRow("hours and minutes") << QByteArray("26/12 09:15 202 00:02:10") << QByteArray("09:15");
    QTest::newRow("one-digit hour") << QByteArray("call at 7:05 ext 201") << QByteArray("7:05");
    QTest::newRow("at the start") << QByteArray("23:59 end") << QByteArray("23:59");
    QTest::newRow("no time") << QByteArray("201 0812345678 \xca\xc1\xaa\xd2\xc2") << QByteArray();
    QTest::newRow("not a time of day, then one") << QByteArray("25:00 123:45 12:345 08:30")
                                                  << QByteArray("08:30");
    QTest::newRow("seconds out of range are left off") << QByteArray("10:20:75") << QByteArray("10:20");
    QTest::newRow("colon at the end") << QByteArray("ext 12:") << QByteArray();
}

void TestDayFileLines::recordTime()
{
    QFETCH(QByteArray, record);
    QFETCH(QByteArray, time);
    QCOMPARE(RecordTime::in(record), time);
}

void TestDayFileLines::dayOfName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("day");
    QTest::newRow("day file") << QStringLiteral("122626.txt") << QDate(2026, 12, 26);
    QTest::newRow("new year") << QStringLiteral("010127.txt") << QDate(2027, 1, 1);
    QTest::newRow("no such month") << QStringLiteral("132626.txt") << QDate();
    QTest::newRow("no such day") << QStringLiteral("023126.txt") << QDate();
    QTest::newRow("fallback file") << QStringLiteral("test2.txt") << QDate();
    QTest::newRow("letters") << QStringLiteral("12a626.txt") << QDate();
    QTest::newRow("other extension") << QStringLiteral("122626.log") << QDate();
    QTest::newRow("upper-case extension") << QStringLiteral("122626.TXT") << QDate();
}

void TestDayFileLines::dayOfName()
{
    QFETCH(QString, name);
    QFETCH(QDate, day);
    QCOMPARE(DayFileList::dayOf(name), day);
}

void TestDayFileLines::listNewestFirstFallbackLast()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : { "122526.txt", "test2.txt", "010127.txt", "122626.txt", "notes.txt", "132626.txt" })
        QVERIFY(writeFile(dir.filePath(QString::fromLatin1(name)), "x\r\n"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("122426.txt"))); // a folder is no day file
    const QList<DayFile> files = DayFileList::list(dir.path());
    QStringList names;
    for (const DayFile &file : files)
        names.append(file.name);
    QCOMPARE(names, (QStringList{ QStringLiteral("010127.txt"), QStringLiteral("122626.txt"),
                                  QStringLiteral("122526.txt"), QStringLiteral("test2.txt") }));
    QCOMPARE(files.front().day, QDate(2027, 1, 1));
    QCOMPARE(files.front().size, qint64(3));
    QCOMPARE(files.front().path, dir.filePath(QStringLiteral("010127.txt")));
    QVERIFY(files.back().isFallback());
    QVERIFY(DayFileList::list(dir.filePath(QStringLiteral("missing"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestDayFileLines)
#include "tst_dayfilelines.moc"
