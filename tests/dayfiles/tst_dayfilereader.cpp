// A day file shown while the capture appends to it: the reader follows its growth,
// reading only what was appended, reads it again when it is cut short or replaced,
// and never writes to it; the tally the capture panel shows counts it the same way,
// off the window's thread.
#include "dayfilereader.h"
#include "dayfiletally.h"

#include "testfiles.h"

#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
enum class Change { Appended, CutShort, MadeAnew, Removed };
}
Q_DECLARE_METATYPE(Change)

class TestDayFileReader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readsLinesAndBytes();
    void followsGrowth();
    void shorterOrReplacedFileIsReadAgain();
    void missingFileSaysSoAndComesBack();
    void tallyFollowsTheFile_data();
    void tallyFollowsTheFile();

private:
    QString path() const { return m_dir->filePath(QStringLiteral("122626.txt")); }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestDayFileReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestDayFileReader::readsLinesAndBytes()
{
    QVERIFY(writeFile(path(), "201 a\r\n\r\n202 b\r\n"));
    const auto before = fileStamps(m_dir->path());
    DayFileReader reader;
    QVERIFY(reader.open(path()));
    QCOMPARE(reader.lines().lineCount(), qsizetype(3));
    QCOMPARE(reader.lines().records(), qint64(2));
    QCOMPARE(reader.line(0), QByteArray("201 a"));
    QCOMPARE(reader.line(1), QByteArray("202 b"));
    QCOMPARE(reader.line(2), QByteArray());
    QCOMPARE(reader.line(9), QByteArray());
    QCOMPARE(reader.bytes(4, 9), QByteArray("a\r\n\r\n"));
    reader.close();
    QCOMPARE(fileStamps(m_dir->path()), before);
}

void TestDayFileReader::followsGrowth()
{
    QVERIFY(writeFile(path(), "201 a\r\n"));
    DayFileReader reader;
    QSignalSpy grew(&reader, &DayFileReader::grew);
    QSignalSpy reloaded(&reader, &DayFileReader::reloaded);
    QVERIFY(reader.open(path()));
    // A record in two chunks, the way the capture may write it.
    QVERIFY(appendFile(path(), "\r\n202 b"));
    QTRY_COMPARE(reader.lines().size(), qint64(14));
    QCOMPARE(grew.front().front().value<qsizetype>(), qsizetype(1));
    QCOMPARE(reader.line(1), QByteArray("202 b"));
    QVERIFY(appendFile(path(), "c\r\n"));
    QTRY_COMPARE(reader.line(1), QByteArray("202 bc"));
    QCOMPARE(reader.lines().records(), qint64(2));
    // Grown, never read again whole.
    QCOMPARE(reloaded.size(), 0);
}

void TestDayFileReader::shorterOrReplacedFileIsReadAgain()
{
    QVERIFY(writeFile(path(), "201 a long record\r\n202 another one\r\n"));
    DayFileReader reader;
    QSignalSpy reloaded(&reader, &DayFileReader::reloaded);
    QVERIFY(reader.open(path()));
    // Deleted and made again (the day check), then a record.
    QVERIFY(QFile::remove(path()));
    QVERIFY(writeFile(path(), "203 c\r\n"));
    QTRY_COMPARE(reader.line(0), QByteArray("203 c"));
    QVERIFY(reloaded.size() >= 1);
    QCOMPARE(reader.lines().records(), qint64(1));
    // Rewritten in place to the same length: told apart by its time.
    QVERIFY(writeFile(path(), "204 d\r\n"));
    QFile rewritten(path());
    QVERIFY(rewritten.open(QIODevice::ReadWrite));
    QVERIFY(rewritten.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    rewritten.close();
    QTRY_COMPARE(reader.line(0), QByteArray("204 d"));
}

void TestDayFileReader::missingFileSaysSoAndComesBack()
{
    DayFileReader reader;
    QVERIFY(!reader.open(path()));
    QVERIFY2(reader.errorString().contains(QStringLiteral("122626.txt")), qPrintable(reader.errorString()));
    QVERIFY(!reader.isOpen());
    QVERIFY(writeFile(path(), "x\r\n"));
    QVERIFY(reader.open(path()));
    QSignalSpy failed(&reader, &DayFileReader::errorOccurred);
    QVERIFY(QFile::remove(path()));
    QVERIFY(failed.wait());
    QVERIFY(failed.front().front().toString().contains(QStringLiteral("no longer there")));
    QCOMPARE(reader.lines().size(), qint64(0));
    // Made again, of the same length: the watcher lost the path with the file, the
    // look each second finds it.
    QVERIFY(writeFile(path(), "y\r\n"));
    QTRY_COMPARE(reader.line(0), QByteArray("y"));
    QVERIFY(reader.errorString().isEmpty());
}

void TestDayFileReader::tallyFollowsTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Change>("change");
    QTest::addColumn<QByteArray>("bytes"); // appended, or the file as it is made anew
    QTest::addColumn<qint64>("records");   // after the change; -1: cannot be read
    QTest::addColumn<qint64>("size");      // bytes, after the change
    // A record in two chunks, the way the capture may write it.
    QTest::newRow("appended") << QByteArray("201 a\r\n") << Change::Appended << QByteArray("\r\n202 b") << qint64(2)
                              << qint64(14);
    QTest::newRow("cut short") << QByteArray("201 a\r\n\r\n202 b\r\n\r\n") << Change::CutShort << QByteArray("201 a\r\n")
                               << qint64(1) << qint64(7);
    // Longer than before, its first bytes not the ones counted: counted again from its start.
    QTest::newRow("made anew, longer") << QByteArray("201 a\r\n\r\n") << Change::MadeAnew
                                       << QByteArray("301 x\r\n302 y\r\n303 z\r\n") << qint64(3) << qint64(21);
    QTest::newRow("removed") << QByteArray("201 a\r\n") << Change::Removed << QByteArray() << qint64(-1) << qint64(0);
}

void TestDayFileReader::tallyFollowsTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(Change, change);
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, records);
    QFETCH(qint64, size);
    QVERIFY(writeFile(path(), before));
    DayFileTally tally;
    QSignalSpy counted(&tally, &DayFileTally::counted);
    tally.follow(path());
    tally.look();
    QVERIFY(counted.wait());
    QCOMPARE(counted.front().at(0).toString(), path());
    QCOMPARE(counted.front().at(2).toLongLong(), qint64(before.size()));
    // Nothing changed: nothing said, so the next count is the change's.
    tally.look();
    switch (change) {
    case Change::Appended:
        QVERIFY(appendFile(path(), bytes));
        break;
    case Change::CutShort:
        QVERIFY(QFile::resize(path(), bytes.size()));
        break;
    case Change::MadeAnew: {
        // Put in place at once: a look still on its way never finds the name missing meanwhile.
        QSaveFile file(path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        QVERIFY(file.commit());
        break;
    }
    case Change::Removed:
        QVERIFY(QFile::remove(path()));
        break;
    }
    tally.look();
    QTRY_COMPARE(counted.size(), 2);
    QCOMPARE(counted.back().at(1).toLongLong(), records);
    QCOMPARE(counted.back().at(2).toLongLong(), size);
    QCOMPARE(counted.back().at(3).toString().isEmpty(), records >= 0);
}

QTEST_GUILESS_MAIN(TestDayFileReader)
#include "tst_dayfilereader.moc"
