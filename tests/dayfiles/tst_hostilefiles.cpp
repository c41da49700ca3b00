// What lies in the capture folder under a day file's name is not always a file: a
// named pipe (with or without a writer), a link to one, a link to a device. Nothing
// that reads day files waits on them, each says why it refused, and a job that does
// hang is left behind by its stop instead of waited for.
#include "backgroundjob.h"
#include "dayfilelist.h"
#include "dayfilereader.h"
#include "dayfiletally.h"
#include "filesearch.h"
#include "recordcounter.h"

#include "testfiles.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
enum class Entry { Pipe, PipeWithWriter, LinkToPipe, LinkToDevice };

// Keeps a pipe's writer end open, so that a reader's open would not wait but its reads would.
struct PipeWriter
{
    int fd = -1;
    ~PipeWriter()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
}

class TestHostileFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readersRefuseWhatIsNoFile_data();
    void readersRefuseWhatIsNoFile();
    void stopLeavesAHungJobBehind();

private:
    QString file(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }
    bool make(Entry entry, const QString &path, PipeWriter &writer) const;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHostileFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

bool TestHostileFiles::make(Entry entry, const QString &path, PipeWriter &writer) const
{
    const QByteArray pipe = QFile::encodeName(file("pipe"));
    switch (entry) {
    case Entry::Pipe:
        return ::mkfifo(QFile::encodeName(path).constData(), 0644) == 0;
    case Entry::PipeWithWriter:
        if (::mkfifo(QFile::encodeName(path).constData(), 0644) != 0)
            return false;
        // Read and write: opens at once, and the pipe then has a writer that never writes.
        writer.fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK);
        return writer.fd >= 0;
    case Entry::LinkToPipe:
        return ::mkfifo(pipe.constData(), 0644) == 0 && QFile::link(QString::fromLocal8Bit(pipe), path);
    case Entry::LinkToDevice:
        // Endless: a count or search of it would never end.
        return QFile::link(QStringLiteral("/dev/zero"), path);
    }
    return false;
}

void TestHostileFiles::readersRefuseWhatIsNoFile_data()
{
    QTest::addColumn<Entry>("entry");
    QTest::newRow("named pipe") << Entry::Pipe;
    QTest::newRow("named pipe with a writer") << Entry::PipeWithWriter;
    QTest::newRow("link to a named pipe") << Entry::LinkToPipe;
    QTest::newRow("link to a device") << Entry::LinkToDevice;
}

void TestHostileFiles::readersRefuseWhatIsNoFile()
{
    QFETCH(Entry, entry);
    const QString day = file("122526.txt");
    QVERIFY(writeFile(file("122626.txt"), "201 a\r\n\r\n"));
    PipeWriter writer;
    QVERIFY(make(entry, day, writer));

    // Listed, as what it is, beside the day that can be read.
    const QList<DayFile> days = DayFileList::list(m_dir->path());
    QCOMPARE(days.size(), 2);
    QVERIFY(days.at(0).isReadable());
    QCOMPARE(days.at(1).name, QStringLiteral("122526.txt"));
    QVERIFY2(days.at(1).problem.contains(QStringLiteral("Not a regular file")), qPrintable(days.at(1).problem));

    // Shown: refused at once, with why.
    DayFileReader reader;
    QVERIFY(!reader.open(day));
    QVERIFY2(reader.errorString().contains(QStringLiteral("is not a regular file")), qPrintable(reader.errorString()));

    // Counted and searched: refused too, the day beside it still done.
    std::atomic_bool stop = false;
    QString why;
    QCOMPARE(RecordCounter::count(day, stop, &why), qint64(-1));
    QVERIFY2(why.contains(QStringLiteral("is not a regular file")), qPrintable(why));
    why.clear();
    const ByteFinder finder("201", ByteFinder::Case::Match);
    const auto found = [](qint64, QByteArrayView) { return true; };
    QCOMPARE(FileSearch::search(day, finder, stop, found, [](qint64) {}, &why), FileSearch::End::Failed);
    QVERIFY2(why.contains(QStringLiteral("is not a regular file")), qPrintable(why));

    RecordCounter counter;
    QSignalSpy counted(&counter, &RecordCounter::counted);
    QSignalSpy finished(&counter, &RecordCounter::finished);
    counter.start({ day, file("122626.txt") });
    QVERIFY(finished.wait());
    QCOMPARE(counted.size(), 2);
    QCOMPARE(counted[0].at(1).toLongLong(), qint64(-1));
    QCOMPARE(counted[1].at(1).toLongLong(), qint64(1));

    // Followed for the capture panel: refused at once, with why.
    DayFileTally tally;
    QSignalSpy tallied(&tally, &DayFileTally::counted);
    tally.follow(day);
    tally.look();
    QVERIFY(tallied.wait());
    QCOMPARE(tallied.front().at(1).toLongLong(), qint64(-1));
    QVERIFY2(tallied.front().at(3).toString().contains(QStringLiteral("is not a regular file")),
             qPrintable(tallied.front().at(3).toString()));
}

void TestHostileFiles::stopLeavesAHungJobBehind()
{
    // A job that ignores its stop flag, as one stuck in a read of a hung disk would.
    QObject receiver;
    QSemaphore hung;
    QSemaphore ended;
    bool delivered = false;
    {
        BackgroundJob job(&receiver);
        job.start([&](const std::atomic_bool &, const BackgroundJob::Outbox &outbox) {
            hung.acquire();
            outbox.post([&] { delivered = true; });
            ended.release();
        });
        QVERIFY(job.isRunning());
        // The stop returns with the job still hung: it is left, not waited for.
        job.stop();
        QCOMPARE(job.abandoned(), 1);
        QVERIFY(!job.isRunning());
        // A new job runs beside the one left behind.
        bool second = false;
        job.start([&](const std::atomic_bool &, const BackgroundJob::Outbox &outbox) {
            outbox.post([&] { second = true; });
        });
        QTRY_VERIFY(second);
    } // the job goes too, the left one still hung
    hung.release();
    QVERIFY(ended.tryAcquire(1, 15000));
    // What it posted after it was left never arrives.
    QCoreApplication::processEvents();
    QVERIFY(!delivered);
}

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
