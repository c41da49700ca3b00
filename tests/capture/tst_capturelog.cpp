#include "capturelog.h"
#include "rescuefiles.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#ifdef Q_OS_UNIX
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
const QString kStamp = QStringLiteral("010226");

QByteArray allBytes()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b)
        bytes.append(char(b));
    return bytes;
}

#ifdef Q_OS_LINUX
// The process's descriptors open on target, as the kernel names their files
// (a deleted file's name ends in " (deleted)").
int descriptorsOn(const QString &target)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot)) {
        char name[4096];
        const ssize_t n = ::readlink(QFile::encodeName(fds.filePath(fd)).constData(), name, sizeof name);
        if (n > 0 && QFile::decodeName(QByteArray(name, int(n))) == target)
            ++count;
    }
    return count;
}
#endif
}

// Every case gets a fresh capture folder "c" inside its own temporary root, so
// anything written beside the folder is seen too.
class tst_CaptureLog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void recordsFollowChunks_data();
    void recordsFollowChunks();
    void appendsToExistingContent();
    void blanksAroundBoxText_data();
    void blanksAroundBoxText();
    void emptyBoxTextNamesDotTxt();
    void missingDayFileGoesToFallback();
    void chunkOutcomes_data();
    void chunkOutcomes();
    void ensureDayFile();
    void ensureDayFileCreatesFolder();
    void unsafeNames_data();
    void unsafeNames();
    void dayFileNotAFileGoesToFallback_data();
    void dayFileNotAFileGoesToFallback();
    void fallbackNotAFileHoldsTheChunk_data();
    void fallbackNotAFileHoldsTheChunk();
    void testWrite();
    void testWriteMissingFile();

    void fullDiskKeepsChunks_data();
    void fullDiskKeepsChunks();
    void heldChunksGoOutWithoutANewOne();
    void partialWriteNotRepeated();
    void readOnly_data();
    void readOnly();
    void folderDeletedWhileRunning();
    void folderUnusableHoldsFallbackChunk();
    void pathChangesBetweenChunks_data();
    void pathChangesBetweenChunks();
    void descriptorsLetGo();
    void heldChunksCapped_data();
    void heldChunksCapped();
    void finishWritesOrRescues_data();
    void finishWritesOrRescues();
    void rescueFilesNeverShared_data();
    void rescueFilesNeverShared();
    void writtenFilesSyncedAtTheTick();
    void reportSaysWhatWasWrittenAndWhatWaits();

private:
    QString dayFile() const { return m_folder + QLatin1Char('/') + kStamp + QStringLiteral(".txt"); }
    QString fallbackFile() const { return m_folder + QStringLiteral("/test2.txt"); }
    static QByteArray contents(const QString &path);
    // Every file and link below the temporary root, with its content.
    QMap<QString, QByteArray> snapshot() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_folder;
    std::unique_ptr<CaptureLog> m_log;
};

void tst_CaptureLog::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void tst_CaptureLog::init()
{
    m_root = std::make_unique<QTemporaryDir>(m_env->root() + QStringLiteral("/case-XXXXXX"));
    QVERIFY(m_root->isValid());
    m_folder = m_root->path() + QStringLiteral("/c");
    QVERIFY(QDir().mkpath(m_folder));
    m_log = std::make_unique<CaptureLog>(m_folder);
    m_log->setFileName(kStamp);
}

void tst_CaptureLog::cleanup()
{
    // Permissions a case took away would keep the temporary root from going.
    QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_log.reset();
    m_root.reset();
}

QByteArray tst_CaptureLog::contents(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<cannot read ") + path.toLocal8Bit() + '>';
    return f.readAll();
}

QMap<QString, QByteArray> tst_CaptureLog::snapshot() const
{
    QMap<QString, QByteArray> files;
    QDirIterator it(m_root->path(), QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(QDir(m_root->path()).relativeFilePath(path),
                     QFileInfo(path).isSymLink() ? QByteArray("<link>") : contents(path));
    }
    return files;
}

void tst_CaptureLog::recordsFollowChunks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("file");

    QTest::newRow("A B then C") << QList<QByteArray>{"AB", "C"} << QByteArray("AB\r\nC\r\n");
    QTest::newRow("empty chunk is a bare line break") << QList<QByteArray>{""} << QByteArray("\r\n");
    QTest::newRow("own CR LF kept") << QList<QByteArray>{"x\r\ny", "\r", "\n"}
                                    << QByteArray("x\r\ny\r\n\r\r\n\n\r\n");
    QTest::newRow("bytes 0 to 255 unchanged") << QList<QByteArray>{allBytes()} << allBytes() + "\r\n";
    QTest::newRow("code page bytes are not decoded") << QList<QByteArray>{"\xa1\xb9\xc0\xff"}
                                                      << QByteArray("\xa1\xb9\xc0\xff\r\n");
}

void tst_CaptureLog::recordsFollowChunks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, file);

    QVERIFY2(m_log->ensureDayFile(kStamp), qPrintable(m_log->errorString()));
    for (const QByteArray &chunk : chunks)
        QCOMPARE(m_log->CaptureData(chunk), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), file);
    QVERIFY(!QFile::exists(fallbackFile()));
    QCOMPARE(m_log->pendingChunks(), 0);
}

void tst_CaptureLog::appendsToExistingContent()
{
    // A restart on the same day: an earlier run's records stay first.
    QVERIFY(writeFile(dayFile(), "earlier\r\n"));
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(m_log->CaptureData("later"), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("earlier\r\nlater\r\n"));
}

void tst_CaptureLog::blanksAroundBoxText_data()
{
    QTest::addColumn<QString>("boxText");
    QTest::newRow("leading") << "   010226";
    QTest::newRow("trailing") << "010226  ";
    QTest::newRow("tab and blanks") << "\t 010226 ";
}

void tst_CaptureLog::blanksAroundBoxText()
{
    QFETCH(QString, boxText);
    QCOMPARE(m_log->pathFor(boxText), dayFile());
    QVERIFY(m_log->ensureDayFile(kStamp));
    m_log->setFileName(boxText);
    QCOMPARE(m_log->CaptureData("x"), CaptureLog::Written);
    QCOMPARE(m_log->testWrite(), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("x\r\n") + QByteArray("1234567890\r\n").repeated(5));
}

void tst_CaptureLog::emptyBoxTextNamesDotTxt()
{
    // Before the first clock tick the box is empty: the chunk is looked for in ".txt".
    const QString dotTxt = m_folder + QStringLiteral("/.txt");
    QCOMPARE(m_log->pathFor(QStringLiteral("  ")), dotTxt);
    m_log->setFileName(QString());
    QCOMPARE(m_log->CaptureData("early"), CaptureLog::NotFound);
    QVERIFY(!QFile::exists(dotTxt));

    QVERIFY(writeFile(dotTxt, QByteArray()));
    QCOMPARE(m_log->CaptureData("early"), CaptureLog::Written);
    QCOMPARE(contents(dotTxt), QByteArray("early\r\n"));
}

void tst_CaptureLog::missingDayFileGoesToFallback()
{
    QCOMPARE(m_log->CaptureData("one"), CaptureLog::NotFound);
    QVERIFY2(m_log->errorString().contains(QDir::toNativeSeparators(dayFile())), qPrintable(m_log->errorString()));
    QVERIFY(!QFile::exists(dayFile()));
    QCOMPARE(m_log->pendingChunks(), 0);

    QVERIFY2(m_log->CaptureFallback("one"), qPrintable(m_log->errorString()));
    QVERIFY(m_log->CaptureFallback("two"));
    QCOMPARE(m_log->fallbackPath(), fallbackFile());
    QCOMPARE(contents(fallbackFile()), QByteArray("one\r\ntwo\r\n"));
    QVERIFY(!QFile::exists(dayFile()));
}

void tst_CaptureLog::chunkOutcomes_data()
{
    // What capture() says of one chunk, and where its record is then.
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("chunk"); // CaptureLog::Chunk
    QTest::addColumn<QString>("file"); // the file holding the record; empty when none
    QTest::addColumn<int>("held");
    QTest::newRow("day file there") << "day file" << int(CaptureLog::Chunk::Written) << "010226.txt" << 0;
    QTest::newRow("day file missing") << "missing" << int(CaptureLog::Chunk::ToFallback) << "test2.txt" << 0;
    QTest::newRow("name leaves the folder") << "unsafe name" << int(CaptureLog::Chunk::ToFallback) << "test2.txt" << 0;
    QTest::newRow("name changed to a missing file") << "other name" << int(CaptureLog::Chunk::ToFallback) << "test2.txt" << 0;
    QTest::newRow("disk full") << "full" << int(CaptureLog::Chunk::Held) << QString() << 1;
    QTest::newRow("neither file can be made") << "no folder" << int(CaptureLog::Chunk::Held) << QString() << 1;
    QTest::newRow("held chunks at their cap") << "cap" << int(CaptureLog::Chunk::Dropped) << QString() << 0;
}

void tst_CaptureLog::chunkOutcomes()
{
    QFETCH(QString, setting);
    QFETCH(int, chunk);
    QFETCH(QString, file);
    QFETCH(int, held);
    const bool needsFull = setting == QLatin1String("full") || setting == QLatin1String("cap");
    if (needsFull && !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");

    CaptureLog log(m_folder, DayClock::systemClock(), setting == QLatin1String("cap") ? 1 : HeldChunks::kDefaultCap);
    log.setFileName(kStamp);
    if (setting == QLatin1String("day file")) {
        QVERIFY(log.ensureDayFile(kStamp));
    } else if (setting == QLatin1String("unsafe name")) {
        log.setFileName(QStringLiteral("../010226"));
        QVERIFY(writeFile(m_root->path() + QStringLiteral("/010226.txt"), QByteArray()));
    } else if (setting == QLatin1String("other name")) {
        QVERIFY(log.ensureDayFile(kStamp));
        log.setFileName(QStringLiteral(" X "));
    } else if (needsFull) {
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    } else if (setting == QLatin1String("no folder")) {
        QVERIFY(QDir(m_folder).removeRecursively());
        QVERIFY(writeFile(m_folder, "in the way"));
    }
    const QMap<QString, QByteArray> before = snapshot();

    QCOMPARE(log.capture("rec"), CaptureLog::Chunk(chunk));
    QCOMPARE(log.pendingChunks(), held);
    QCOMPARE(log.errorString().isEmpty(), !file.isEmpty());
    QMap<QString, QByteArray> after = before;
    if (!file.isEmpty())
        after.insert(QStringLiteral("c/") + file, "rec\r\n");
    QCOMPARE(snapshot(), after);
    if (chunk == int(CaptureLog::Chunk::Dropped))
        QCOMPARE(log.droppedChunks(), 1);
}

void tst_CaptureLog::ensureDayFile()
{
    QVERIFY(m_log->ensureDayFile(kStamp));
    QVERIFY(QFile::exists(dayFile()));
    QCOMPARE(contents(dayFile()), QByteArray());

    // Create only: an existing file keeps its content.
    QCOMPARE(m_log->CaptureData("kept"), CaptureLog::Written);
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(contents(dayFile()), QByteArray("kept\r\n"));

    // Deleted while running: the next check brings back an empty one.
    QVERIFY(QFile::remove(dayFile()));
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(contents(dayFile()), QByteArray());
    QCOMPARE(m_log->CaptureData("after"), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("after\r\n"));
}

void tst_CaptureLog::ensureDayFileCreatesFolder()
{
    const QString nested = m_root->path() + QStringLiteral("/not/yet");
    CaptureLog log(nested);
    QVERIFY2(log.ensureDayFile(kStamp), qPrintable(log.errorString()));
    QVERIFY(QFile::exists(nested + QStringLiteral("/010226.txt")));
}

void tst_CaptureLog::unsafeNames_data()
{
    QTest::addColumn<QString>("boxText");
    // A file the text would reach if it were taken as a path, relative to the folder.
    QTest::addColumn<QString>("trap");

    QTest::newRow("parent") << "../x" << "../x.txt";
    QTest::newRow("subfolder") << "a/b" << "a/b.txt";
    QTest::newRow("backslash") << "a\\b" << "a\\b.txt";
    QTest::newRow("dot") << "." << "..txt";
    QTest::newRow("dot dot") << " .. " << "...txt";
    QTest::newRow("absolute") << "<root>/x" << "../x.txt";
    QTest::newRow("NUL") << QStringLiteral("0102") + QChar(u'\0') + QStringLiteral("26") << "0102";
}

void tst_CaptureLog::unsafeNames()
{
    QFETCH(QString, boxText);
    QFETCH(QString, trap);
    boxText.replace(QStringLiteral("<root>"), m_root->path());

    // The trap exists, so only the safe form keeps the capture away from it.
    const QString trapPath = m_folder + QLatin1Char('/') + trap;
    QVERIFY(QDir().mkpath(QFileInfo(trapPath).path()));
    QVERIFY(writeFile(trapPath, QByteArray()));
    const QMap<QString, QByteArray> before = snapshot();

    QVERIFY(m_log->pathFor(boxText).isEmpty());
    m_log->setFileName(boxText);
    QCOMPARE(m_log->CaptureData("chunk"), CaptureLog::NotFound);
    // Said in readable form: a NUL would cut the message box text short.
    QVERIFY2(m_log->errorString().contains(QStringLiteral("names no file in ")), qPrintable(m_log->errorString()));
    QVERIFY(!m_log->errorString().contains(QChar(u'\0')));
    QCOMPARE(m_log->testWrite(), CaptureLog::NotFound);
    QVERIFY(!m_log->errorString().isEmpty());
    QVERIFY(!m_log->ensureDayFile(boxText));
    QVERIFY(!m_log->errorString().isEmpty());
    QCOMPARE(snapshot(), before);

    // The chunk ends in the fallback file and nowhere else.
    QVERIFY(m_log->CaptureFallback("chunk"));
    QMap<QString, QByteArray> after = before;
    after.insert(QStringLiteral("c/test2.txt"), "chunk\r\n");
    QCOMPARE(snapshot(), after);
}

#ifdef Q_OS_UNIX
namespace {
enum class NoFile { Pipe, PipeWithReader, LinkToPipe, Socket };

// Keeps a pipe's reader end open: an open for writing then succeeds, and a write would go to the reader.
struct PipeEnd
{
    int fd = -1;
    ~PipeEnd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool makeNoFile(NoFile kind, const QString &path, const QString &elsewhere, PipeEnd &reader)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case NoFile::Pipe:
        return ::mkfifo(name.constData(), 0644) == 0;
    case NoFile::PipeWithReader:
        reader.fd = ::mkfifo(name.constData(), 0644) == 0 ? ::open(name.constData(), O_RDONLY | O_NONBLOCK) : -1;
        return reader.fd >= 0;
    case NoFile::LinkToPipe:
        return ::mkfifo(QFile::encodeName(elsewhere).constData(), 0644) == 0 && QFile::link(elsewhere, path);
    case NoFile::Socket: {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (fd < 0 || name.size() >= qsizetype(sizeof address.sun_path)) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Bound, never listening: the name stays a socket once this end is closed.
        const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    }
    return false;
}

void noFileRows()
{
    QTest::addColumn<NoFile>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("named pipe") << NoFile::Pipe << QStringLiteral("a named pipe");
    QTest::newRow("named pipe with a reader") << NoFile::PipeWithReader << QStringLiteral("a named pipe");
    QTest::newRow("link to a named pipe") << NoFile::LinkToPipe << QStringLiteral("a named pipe");
    QTest::newRow("socket") << NoFile::Socket << QStringLiteral("a socket");
}

// Nothing went to the pipe's reader.
bool readerGotNothing(const PipeEnd &reader)
{
    char byte = 0;
    return reader.fd < 0 || ::read(reader.fd, &byte, 1) <= 0;
}
}
#endif

void tst_CaptureLog::dayFileNotAFileGoesToFallback_data()
{
#ifdef Q_OS_UNIX
    noFileRows();
#endif
}

void tst_CaptureLog::dayFileNotAFileGoesToFallback()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes and sockets under a day file's name are made with POSIX calls");
#else
    QFETCH(NoFile, kind);
    QFETCH(QString, what);
    PipeEnd reader;
    QVERIFY(makeNoFile(kind, dayFile(), m_root->path() + QStringLiteral("/pipe"), reader));
    // The day check finds the name taken and makes nothing; the chunk, refused at
    // once, goes to the fallback file as it would for an unsafe name, and why is said.
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(m_log->capture("one"), CaptureLog::Chunk::ToFallback);
    QCOMPARE(m_log->capture("two"), CaptureLog::Chunk::ToFallback);
    QCOMPARE(contents(fallbackFile()), QByteArray("one\r\ntwo\r\n"));
    const QString why = QStringLiteral("%1 is not a regular file but %2").arg(QDir::toNativeSeparators(dayFile()), what);
    QCOMPARE(m_log->fallbackReason(), why);
    QVERIFY2(m_log->report().contains(why), qPrintable(m_log->report()));
    QCOMPARE(m_log->testWrite(), CaptureLog::Failed);
    QCOMPARE(m_log->errorString(), why);
    m_log->tick();
    QCOMPARE(m_log->pendingChunks(), 0);
    QVERIFY(readerGotNothing(reader));

    // A day file again: the next chunk is its own, and the reason goes.
    QVERIFY(QFile::remove(dayFile()));
    QVERIFY(writeFile(dayFile(), QByteArray()));
    QCOMPARE(m_log->capture("three"), CaptureLog::Chunk::Written);
    QCOMPARE(contents(dayFile()), QByteArray("three\r\n"));
    QVERIFY(m_log->fallbackReason().isEmpty());
    QVERIFY(!m_log->report().contains(why));
#endif
}

void tst_CaptureLog::fallbackNotAFileHoldsTheChunk_data()
{
#ifdef Q_OS_UNIX
    noFileRows();
#endif
}

void tst_CaptureLog::fallbackNotAFileHoldsTheChunk()
{
#ifndef Q_OS_UNIX
    QSKIP("named pipes and sockets under the fallback file's name are made with POSIX calls");
#else
    QFETCH(NoFile, kind);
    QFETCH(QString, what);
    const QDateTime when(QDate(2026, 1, 2), QTime(23, 59, 58));
    CaptureLog log(m_folder, [when] { return when; });
    log.setFileName(kStamp);
    PipeEnd reader;
    QVERIFY(makeNoFile(kind, fallbackFile(), m_root->path() + QStringLiteral("/pipe"), reader));
    // No day file, and the fallback file is none either: the chunk is held, with why.
    QCOMPARE(log.capture("one"), CaptureLog::Chunk::Held);
    const QString why = QStringLiteral("%1 is not a regular file but %2").arg(QDir::toNativeSeparators(fallbackFile()), what);
    QCOMPARE(log.heldReason(), why);
    QVERIFY(readerGotNothing(reader));

    // The rescue file's first name taken by a pipe too: the next name is used.
    const QString rescueFolder = m_root->path() + QStringLiteral("/state/tarvel");
    QVERIFY(QDir().mkpath(rescueFolder));
    const QString first = rescueFolder + QLatin1Char('/')
        + RescueFiles::fileName(kStamp, when, QCoreApplication::applicationPid());
    QCOMPARE(::mkfifo(QFile::encodeName(first).constData(), 0644), 0);
    const CaptureLog::Rescue rescue = log.finish(rescueFolder);
    QVERIFY2(rescue.error.isEmpty(), qPrintable(rescue.error));
    QCOMPARE(rescue.path, rescueFolder + QLatin1Char('/') + RescueFiles::fileName(kStamp, when, QCoreApplication::applicationPid(), 1));
    QCOMPARE(contents(rescue.path), QByteArray("one\r\n"));
#endif
}

void tst_CaptureLog::testWrite()
{
    QVERIFY(writeFile(dayFile(), "data\r\n"));
    QCOMPARE(m_log->testWrite(), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("data\r\n") + QByteArray("1234567890\r\n").repeated(5));
}

void tst_CaptureLog::testWriteMissingFile()
{
    m_log->setFileName(QStringLiteral("X"));
    QCOMPARE(m_log->testWrite(), CaptureLog::NotFound);
    QVERIFY2(m_log->errorString().contains(QDir::toNativeSeparators(m_folder + QStringLiteral("/X.txt"))),
             qPrintable(m_log->errorString()));
    QVERIFY(!QFile::exists(m_folder + QStringLiteral("/X.txt")));
    QVERIFY(snapshot().isEmpty());
}

void tst_CaptureLog::fullDiskKeepsChunks_data()
{
    QTest::addColumn<bool>("dayFileGone"); // else space comes back under the same name
    QTest::newRow("space returns") << false;
    QTest::newRow("day file gone, then created again") << true;
}

void tst_CaptureLog::fullDiskKeepsChunks()
{
    QFETCH(bool, dayFileGone);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");

    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    QVERIFY(m_log->ensureDayFile(kStamp)); // present, left alone
    QCOMPARE(m_log->CaptureData("A"), CaptureLog::Failed);
    const QString why = QStringLiteral("Cannot write %1: No space left on device").arg(QDir::toNativeSeparators(dayFile()));
    QCOMPARE(m_log->errorString(), why);
    // Behind a held chunk a new one waits its turn, without a write of its own.
    QCOMPARE(m_log->CaptureData("B\r\n"), CaptureLog::Failed);
    QCOMPARE(m_log->errorString(), why);
    QCOMPARE(m_log->pendingChunks(), 2);
    QCOMPARE(m_log->pendingBytes(), 8); // "A\r\n" and "B\r\n\r\n"
    QCOMPARE(m_log->faults(), 1);
    m_log->tick();
    QCOMPARE(m_log->pendingChunks(), 2);

    QVERIFY(QFile::remove(dayFile()));
    if (dayFileGone) {
        // A missing file is no failure of its own: the chunks wait, also a new one.
        m_log->tick();
        QCOMPARE(m_log->CaptureData("C"), CaptureLog::Failed);
        QVERIFY(!m_log->CaptureFallback("C2"));
        QVERIFY(!QFile::exists(fallbackFile()));
        QVERIFY(!QFile::exists(dayFile()));
        QCOMPARE(m_log->pendingChunks(), 4);
    } else {
        QCOMPARE(m_log->CaptureData("C"), CaptureLog::Failed);
        QCOMPARE(m_log->pendingChunks(), 3);
    }
    QVERIFY(m_log->ensureDayFile(kStamp));
    // The file would take it now, but a chunk behind held ones waits for the tick.
    QCOMPARE(m_log->CaptureData("E"), CaptureLog::Failed);
    QCOMPARE(contents(dayFile()), QByteArray());
    m_log->tick();
    QCOMPARE(m_log->pendingChunks(), 0);
    QCOMPARE(m_log->errorString(), QString());
    const QByteArray held = dayFileGone ? QByteArray("A\r\nB\r\n\r\nC\r\nC2\r\nE\r\n") : QByteArray("A\r\nB\r\n\r\nC\r\nE\r\n");
    QCOMPARE(contents(dayFile()), held);

    // Written once: the next chunk brings nothing old along, and a new fault counts as one.
    QCOMPARE(m_log->CaptureData("D"), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), held + "D\r\n");
    QCOMPARE(m_log->faults(), 1);
}

void tst_CaptureLog::heldChunksGoOutWithoutANewOne()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    QCOMPARE(m_log->writePending(), CaptureLog::Written); // nothing held: nothing to do
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    QCOMPARE(m_log->CaptureData("A"), CaptureLog::Failed);
    QCOMPARE(m_log->writePending(), CaptureLog::Failed);
    QCOMPARE(m_log->pendingChunks(), 1);

    QVERIFY(QFile::remove(dayFile()));
    // Missing file: held, never written into a new file of its own making.
    QCOMPARE(m_log->writePending(), CaptureLog::NotFound);
    QVERIFY(!QFileInfo::exists(dayFile()));
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(m_log->writePending(), CaptureLog::Written);
    QCOMPARE(m_log->pendingChunks(), 0);
    QCOMPARE(m_log->writePending(), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("A\r\n"));
}

void tst_CaptureLog::partialWriteNotRepeated()
{
#ifdef Q_OS_UNIX
    // A file size limit makes the kernel take only part of a write, as a disk
    // filling up in the middle of it does.
    struct Limit
    {
        rlimit saved {};
        void (*savedHandler)(int) = SIG_DFL;
        bool set(rlim_t bytes)
        {
            savedHandler = std::signal(SIGXFSZ, SIG_IGN);
            if (getrlimit(RLIMIT_FSIZE, &saved) != 0)
                return false;
            rlimit l = saved;
            l.rlim_cur = bytes;
            return setrlimit(RLIMIT_FSIZE, &l) == 0;
        }
        ~Limit()
        {
            setrlimit(RLIMIT_FSIZE, &saved);
            std::signal(SIGXFSZ, savedHandler);
        }
    };

    QVERIFY(m_log->ensureDayFile(kStamp));
    {
        Limit limit;
        QVERIFY(limit.set(6));
        // "first\r\n" is 7 bytes: the file takes "first\r", then refuses.
        QCOMPARE(m_log->CaptureData("first"), CaptureLog::Failed);
        QVERIFY2(m_log->errorString().startsWith(QStringLiteral("Cannot write ")), qPrintable(m_log->errorString()));
        QCOMPARE(m_log->pendingChunks(), 1);
        QCOMPARE(m_log->pendingBytes(), 1);
        QCOMPARE(m_log->CaptureData("second"), CaptureLog::Failed);
        QCOMPARE(m_log->pendingChunks(), 2);
        QCOMPARE(contents(dayFile()), QByteArray("first\r"));
    }
    QCOMPARE(m_log->CaptureData("third"), CaptureLog::Failed);
    QCOMPARE(m_log->pendingChunks(), 3);
    QCOMPARE(m_log->writePending(), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("first\r\nsecond\r\nthird\r\n"));
    QCOMPARE(m_log->pendingChunks(), 0);
#else
    QSKIP("needs a file size limit");
#endif
}

void tst_CaptureLog::readOnly_data()
{
    QTest::addColumn<bool>("folderReadOnly");
    QTest::newRow("read-only day file") << false;
    QTest::newRow("read-only folder, day file missing") << true;
}

void tst_CaptureLog::readOnly()
{
    QFETCH(bool, folderReadOnly);
    const QFile::Permissions writable = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const QFile::Permissions readOnly = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup
        | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;

    QString probe;
    if (folderReadOnly) {
        QVERIFY(QFile::setPermissions(m_folder, readOnly));
        probe = m_folder + QStringLiteral("/probe");
    } else {
        QVERIFY(writeFile(dayFile(), QByteArray()));
        QVERIFY(QFile::setPermissions(dayFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        probe = dayFile();
    }
    {
        QFile p(probe);
        if (p.open(QIODevice::Append)) {
            p.close();
            if (folderReadOnly)
                p.remove();
            QSKIP("permissions do not stop this user's writes (root)");
        }
    }

    if (folderReadOnly) {
        QVERIFY(!m_log->ensureDayFile(kStamp));
        QVERIFY2(m_log->errorString().contains(QStringLiteral("Permission denied")), qPrintable(m_log->errorString()));
        QCOMPARE(m_log->CaptureData("A"), CaptureLog::NotFound);
        QVERIFY(!m_log->CaptureFallback("A"));
        QVERIFY2(m_log->errorString().contains(QDir::toNativeSeparators(fallbackFile())), qPrintable(m_log->errorString()));
        // Held chunks first: the next chunk joins them whatever file it would go to.
        QCOMPARE(m_log->CaptureData("B"), CaptureLog::Failed);
    } else {
        QCOMPARE(m_log->CaptureData("A"), CaptureLog::Failed);
        QCOMPARE(m_log->errorString(),
                 QStringLiteral("Cannot open %1: Permission denied").arg(QDir::toNativeSeparators(dayFile())));
        QCOMPARE(m_log->CaptureData("B"), CaptureLog::Failed);
    }
    QCOMPARE(m_log->pendingChunks(), 2);

    QVERIFY(QFile::setPermissions(m_folder, writable));
    if (!folderReadOnly)
        QVERIFY(QFile::setPermissions(dayFile(), QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(m_log->CaptureData("C"), CaptureLog::Failed);
    m_log->tick();
    QCOMPARE(contents(dayFile()), QByteArray("A\r\nB\r\nC\r\n"));
    QVERIFY(!QFile::exists(fallbackFile()));
}

void tst_CaptureLog::folderDeletedWhileRunning()
{
    QVERIFY(m_log->ensureDayFile(kStamp));
    QVERIFY(QDir(m_folder).removeRecursively());

    // The chunk meets no day file and goes to the fallback file, folder and all.
    QCOMPARE(m_log->CaptureData("A"), CaptureLog::NotFound);
    QVERIFY2(m_log->CaptureFallback("A"), qPrintable(m_log->errorString()));
    QCOMPARE(contents(fallbackFile()), QByteArray("A\r\n"));

    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY2(m_log->ensureDayFile(kStamp), qPrintable(m_log->errorString()));
    QCOMPARE(m_log->CaptureData("B"), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), QByteArray("B\r\n"));
}

void tst_CaptureLog::folderUnusableHoldsFallbackChunk()
{
    // A plain file where the folder should be: neither file can be made.
    QVERIFY(QDir(m_folder).removeRecursively());
    QVERIFY(writeFile(m_folder, "in the way"));

    QVERIFY(!m_log->ensureDayFile(kStamp));
    QVERIFY2(m_log->errorString().contains(QDir::toNativeSeparators(m_folder)), qPrintable(m_log->errorString()));
    QCOMPARE(m_log->CaptureData("A"), CaptureLog::NotFound);
    QVERIFY(!m_log->CaptureFallback("A"));
    QVERIFY(!m_log->errorString().isEmpty());
    QCOMPARE(m_log->CaptureData("B"), CaptureLog::Failed);
    QCOMPARE(m_log->pendingChunks(), 2);

    QVERIFY(QFile::remove(m_folder));
    QVERIFY2(m_log->ensureDayFile(kStamp), qPrintable(m_log->errorString()));
    QCOMPARE(m_log->CaptureData("C"), CaptureLog::Failed);
    m_log->tick();
    QCOMPARE(contents(dayFile()), QByteArray("A\r\nB\r\nC\r\n"));
    QVERIFY(!QFile::exists(fallbackFile()));
    QCOMPARE(m_log->pendingChunks(), 0);
}

void tst_CaptureLog::pathChangesBetweenChunks_data()
{
    // What happens to the day file's path after a first chunk was written to it.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("result"); // of the second chunk
    QTest::addColumn<QString>("error"); // its errorString(), %1 the day file
    // The day file once the path is a plain file again, the held chunk written
    // and a third chunk after it.
    QTest::addColumn<QByteArray>("dayFile");
    // Where the first file went (relative to the root), and what it holds then.
    QTest::addColumn<QString>("aside");
    QTest::addColumn<QByteArray>("asideContent");

    QTest::newRow("untouched") << "none" << int(CaptureLog::Written) << QString()
                               << QByteArray("one\r\ntwo\r\nthree\r\n") << QString() << QByteArray();
    QTest::newRow("deleted") << "delete" << int(CaptureLog::NotFound) << "File not found: %1"
                             << QByteArray("three\r\n") << QString() << QByteArray();
    QTest::newRow("renamed away") << "rename" << int(CaptureLog::NotFound) << "File not found: %1"
                                  << QByteArray("three\r\n") << "aside.txt" << QByteArray("one\r\n");
    QTest::newRow("renamed away, a new one in its place")
        << "rename and create" << int(CaptureLog::Written) << QString()
        << QByteArray("new\r\ntwo\r\nthree\r\n") << "aside.txt" << QByteArray("one\r\n");
    QTest::newRow("new one renamed over it") << "replace" << int(CaptureLog::Written) << QString()
                                             << QByteArray("new\r\ntwo\r\nthree\r\n") << QString() << QByteArray();
#ifdef Q_OS_WIN
    const char *folderInTheWay = "Cannot open %1: Access denied.";
#else
    const char *folderInTheWay = "Cannot open %1: Is a directory";
#endif
    QTest::newRow("replaced by a folder") << "folder" << int(CaptureLog::Failed) << folderInTheWay
                                          << QByteArray("two\r\nthree\r\n") << QString() << QByteArray();
    QTest::newRow("replaced by a full disk")
        << "full" << int(CaptureLog::Failed) << "Cannot write %1: No space left on device"
        << QByteArray("two\r\nthree\r\n") << QString() << QByteArray();
    QTest::newRow("capture folder renamed and made again")
        << "move folder" << int(CaptureLog::Written) << QString() << QByteArray("two\r\nthree\r\n")
        << "c-old/010226.txt" << QByteArray("one\r\n");
    QTest::newRow("made read-only") << "read-only" << int(CaptureLog::Failed) << "Cannot open %1: Permission denied"
                                    << QByteArray("one\r\ntwo\r\nthree\r\n") << QString() << QByteArray();
}

void tst_CaptureLog::pathChangesBetweenChunks()
{
    QFETCH(QString, change);
    QFETCH(int, result);
    QFETCH(QString, error);
    QFETCH(QByteArray, dayFile);
    QFETCH(QString, aside);
    QFETCH(QByteArray, asideContent);
    const QString asidePath = m_root->path() + QLatin1Char('/') + (aside.isEmpty() ? QStringLiteral("aside.txt") : aside);
    const QString path = this->dayFile();

    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(m_log->CaptureData("one"), CaptureLog::Written);
    if (change == QLatin1String("delete")) {
        QVERIFY(QFile::remove(path));
    } else if (change == QLatin1String("rename")) {
        QVERIFY(QFile::rename(path, asidePath));
    } else if (change == QLatin1String("rename and create")) {
        QVERIFY(QFile::rename(path, asidePath));
        QVERIFY(writeFile(path, "new\r\n"));
    } else if (change == QLatin1String("replace")) {
        const QString fresh = m_folder + QStringLiteral("/fresh");
        QVERIFY(writeFile(fresh, "new\r\n"));
#ifdef Q_OS_WIN
        QVERIFY(MoveFileExW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(fresh).utf16()),
                            reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                            MOVEFILE_REPLACE_EXISTING));
#else
        QVERIFY(::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0);
#endif
    } else if (change == QLatin1String("folder")) {
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path));
    } else if (change == QLatin1String("full")) {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("needs /dev/full");
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path));
    } else if (change == QLatin1String("move folder")) {
        QVERIFY(QDir().rename(m_folder, m_root->path() + QStringLiteral("/c-old")));
        QVERIFY(m_log->ensureDayFile(kStamp));
    } else if (change == QLatin1String("read-only")) {
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        QFile probe(path);
        if (probe.open(QIODevice::Append))
            QSKIP("permissions do not stop this user's writes (root)");
    }

    QCOMPARE(m_log->CaptureData("two"), CaptureLog::Result(result));
    QCOMPARE(m_log->errorString(), error.isEmpty() ? QString() : error.arg(QDir::toNativeSeparators(path)));
    QCOMPARE(m_log->pendingChunks(), result == CaptureLog::Failed ? 1 : 0);

    // The path a plain file again: the held chunk goes out at the tick, the next one after it.
    if (QFileInfo(path).isDir())
        QVERIFY(QDir().rmdir(path));
    else if (QFileInfo(path).isSymLink())
        QVERIFY(QFile::remove(path));
    QVERIFY(QFile::setPermissions(m_folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (QFileInfo::exists(path))
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    QVERIFY(m_log->ensureDayFile(kStamp));
    m_log->tick();
    QCOMPARE(m_log->CaptureData("three"), CaptureLog::Written);
    QCOMPARE(contents(path), dayFile);
    if (!aside.isEmpty())
        QCOMPARE(contents(asidePath), asideContent);
    QVERIFY(!QFile::exists(fallbackFile()));
}

void tst_CaptureLog::descriptorsLetGo()
{
#ifdef Q_OS_LINUX
    QVERIFY(m_log->ensureDayFile(kStamp));
    const QString day = QFileInfo(dayFile()).canonicalFilePath();
    QVERIFY(!day.isEmpty());
    const QString other = QFileInfo(m_folder).canonicalFilePath() + QStringLiteral("/X.txt");
    QVERIFY(writeFile(other, QByteArray()));

    // One at a time, whatever the box names.
    QCOMPARE(m_log->CaptureData("a"), CaptureLog::Written);
    QCOMPARE(m_log->CaptureData("b"), CaptureLog::Written);
    QVERIFY(descriptorsOn(day) <= 1);
    m_log->setFileName(QStringLiteral("X"));
    QCOMPARE(m_log->CaptureData("x"), CaptureLog::Written);
    QCOMPARE(descriptorsOn(day), 0);
    // The box names the day file again: the other one goes at the tick.
    m_log->setFileName(kStamp);
    m_log->tick();
    QCOMPARE(descriptorsOn(other), 0);

    // A deleted day file is let go at the tick, without waiting for a chunk.
    QCOMPARE(m_log->CaptureData("c"), CaptureLog::Written);
    QVERIFY(QFile::remove(dayFile()));
    m_log->tick();
    QCOMPARE(descriptorsOn(day + QStringLiteral(" (deleted)")), 0);

    // A failed write lets go of the file it failed on.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
        const int before = descriptorsOn(QStringLiteral("/dev/full"));
        QCOMPARE(m_log->CaptureData("d"), CaptureLog::Failed);
        QCOMPARE(descriptorsOn(QStringLiteral("/dev/full")), before);
        QVERIFY(QFile::remove(dayFile()));
    }

    // And the end lets go of everything.
    QVERIFY(m_log->ensureDayFile(kStamp));
    m_log->tick();
    QCOMPARE(m_log->pendingChunks(), 0);
    QCOMPARE(m_log->CaptureData("e"), CaptureLog::Written);
    m_log->finish(m_root->path() + QStringLiteral("/state"));
    QCOMPARE(descriptorsOn(day), 0);
    QCOMPARE(contents(dayFile()), QByteArray(QFileInfo::exists(QStringLiteral("/dev/full")) ? "d\r\ne\r\n" : "e\r\n"));
#else
    QSKIP("needs /proc/self/fd");
#endif
}

void tst_CaptureLog::heldChunksCapped_data()
{
    // A small cap stands for the real 64 MiB; each record is a chunk and CR LF, and
    // every held record costs 8 bytes of bookkeeping besides.
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<int>("chunks");
    QTest::addColumn<int>("kept");
    QTest::newRow("100-byte chunks, 1000-byte cap") << qint64(1000) << 98 << 12 << 9;
    QTest::newRow("exactly at the cap is kept") << qint64(2 * (98 + 8)) << 96 << 3 << 2;
    QTest::newRow("a chunk larger than the cap") << qint64(1000) << 2000 << 2 << 0;
    QTest::newRow("one-byte chunks: bookkeeping counts") << qint64(1100) << 1 << 200 << 100;
}

void tst_CaptureLog::heldChunksCapped()
{
    QFETCH(qint64, cap);
    QFETCH(int, chunkSize);
    QFETCH(int, chunks);
    QFETCH(int, kept);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    CaptureLog log(m_folder, DayClock::systemClock(), cap);
    log.setFileName(kStamp);
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));

    QByteArray keptRecords;
    qint64 droppedBytes = 0;
    for (int i = 0; i < chunks; ++i) {
        const QByteArray chunk = QByteArray(chunkSize, char('a' + i % 26));
        const CaptureLog::Result result = log.CaptureData(chunk);
        QCOMPARE(result, i < kept ? CaptureLog::Failed : CaptureLog::Dropped);
        if (i < kept)
            keptRecords += chunk + "\r\n";
        else
            droppedBytes += chunk.size() + 2;
    }
    int dropped = chunks - kept;
    if (dropped > 0 && kept > 0) {
        // After a loss even a chunk that would fit is not kept: no gap in what waits.
        QCOMPARE(log.CaptureData(QByteArray()), CaptureLog::Dropped);
        ++dropped;
        droppedBytes += 2;
    }
    QCOMPARE(log.pendingChunks(), kept);
    QCOMPARE(log.pendingBytes(), keptRecords.size());
    QCOMPARE(log.droppedChunks(), dropped);
    QCOMPARE(log.droppedBytes(), droppedBytes);
    // The loss is said in the failure box text and in the tooltip.
    const QString lost = QStringLiteral("%1 chunks").arg(dropped);
    QVERIFY2(log.failureText(QStringLiteral("disk full")).startsWith(QStringLiteral("disk full\n")), qPrintable(log.failureText({})));
    QVERIFY2(log.failureText({}).contains(lost), qPrintable(log.failureText({})));
    QVERIFY2(log.report().contains(lost), qPrintable(log.report()));

    // Space back: what was kept goes out in order, once; the dropped chunks are
    // gone for good and new ones are written again.
    QVERIFY(QFile::remove(dayFile()));
    QVERIFY(log.ensureDayFile(kStamp));
    log.tick();
    QCOMPARE(log.pendingBytes(), 0);
    QCOMPARE(log.CaptureData("next"), CaptureLog::Written);
    QCOMPARE(contents(dayFile()), keptRecords + "next\r\n");
}

void tst_CaptureLog::rescueFilesNeverShared_data()
{
    QTest::addColumn<bool>("leftOver"); // a file of the first name is there already
    QTest::newRow("two copies end in one second") << false;
    QTest::newRow("a file of that name left over") << true;
}

void tst_CaptureLog::rescueFilesNeverShared()
{
    // Two copies on different stores (each its own capture folder, its disk full)
    // that end in the same second rescue into one state folder: each gets a file of
    // its own, and nothing already there is appended to.
    QFETCH(bool, leftOver);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    const QDateTime when(QDate(2026, 1, 2), QTime(23, 59, 58));
    const QString rescueFolder = m_root->path() + QStringLiteral("/state/tarvel");
    const QString first = rescueFolder
        + QStringLiteral("/010226-rescue-20260102-235958-%1.txt").arg(QCoreApplication::applicationPid());
    if (leftOver) {
        QVERIFY(QDir().mkpath(rescueFolder));
        QVERIFY(writeFile(first, "earlier run\r\n"));
    }
    std::vector<std::unique_ptr<CaptureLog>> copies;
    const QList<QByteArray> chunks = { "copy A's call", "copy B's call" };
    for (int copy = 0; copy < 2; ++copy) {
        const QString folder = m_root->path() + QStringLiteral("/store%1").arg(copy);
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), folder + QLatin1Char('/') + kStamp + QStringLiteral(".txt")));
        copies.push_back(std::make_unique<CaptureLog>(folder, [when] { return when; }));
        copies.back()->setFileName(kStamp);
        QCOMPARE(copies.back()->CaptureData(chunks.at(copy)), CaptureLog::Failed);
    }
    QStringList paths;
    for (int copy = 0; copy < 2; ++copy) {
        const CaptureLog::Rescue rescue = copies.at(copy)->finish(rescueFolder);
        QVERIFY2(rescue.error.isEmpty(), qPrintable(rescue.error));
        QCOMPARE(contents(rescue.path), chunks.at(copy) + "\r\n");
        paths << rescue.path;
    }
    QVERIFY(paths.at(0) != paths.at(1));
    QCOMPARE(paths.contains(first), !leftOver);
    if (leftOver)
        QCOMPARE(contents(first), QByteArray("earlier run\r\n"));
    QCOMPARE(RescueFiles::list(rescueFolder).size(), leftOver ? 3 : 2);
}

void tst_CaptureLog::finishWritesOrRescues_data()
{
    QTest::addColumn<QString>("atTheEnd");
    QTest::addColumn<bool>("rescued");
    QTest::newRow("day file takes them again") << "repaired" << false;
    QTest::newRow("still full: rescue file") << "full" << true;
    QTest::newRow("day file gone: rescue file") << "gone" << true;
    QTest::newRow("rescue folder unusable too") << "nowhere" << false;
}

void tst_CaptureLog::finishWritesOrRescues()
{
    QFETCH(QString, atTheEnd);
    QFETCH(bool, rescued);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    const QDateTime when(QDate(2026, 1, 2), QTime(23, 59, 58));
    CaptureLog log(m_folder, [when] { return when; });
    log.setFileName(kStamp);
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    QCOMPARE(log.CaptureData("one"), CaptureLog::Failed);
    QCOMPARE(log.CaptureData(allBytes()), CaptureLog::Failed);
    const QByteArray held = "one\r\n" + allBytes() + "\r\n";

    QString rescueFolder = m_root->path() + QStringLiteral("/state/tarvel");
    if (atTheEnd == QLatin1String("repaired")) {
        QVERIFY(QFile::remove(dayFile()));
        QVERIFY(writeFile(dayFile(), "earlier\r\n"));
    } else if (atTheEnd == QLatin1String("gone")) {
        QVERIFY(QFile::remove(dayFile()));
    } else if (atTheEnd == QLatin1String("nowhere")) {
        QVERIFY(writeFile(m_root->path() + QStringLiteral("/state"), "a file, not a folder"));
    }

    const CaptureLog::Rescue rescue = log.finish(rescueFolder);
    const QString expectedRescue = rescueFolder
        + QStringLiteral("/010226-rescue-20260102-235958-%1.txt").arg(QCoreApplication::applicationPid());
    if (atTheEnd == QLatin1String("repaired")) {
        QCOMPARE(rescue.bytes, 0);
        QVERIFY(rescue.text().isEmpty());
        QCOMPARE(contents(dayFile()), "earlier\r\n" + held);
        QVERIFY(!QFileInfo::exists(rescueFolder));
    } else if (rescued) {
        QCOMPARE(rescue.bytes, held.size());
        QCOMPARE(rescue.path, expectedRescue);
        QVERIFY(rescue.error.isEmpty());
        QCOMPARE(contents(expectedRescue), held);
        QCOMPARE(RescueFiles::list(rescueFolder), QStringList { expectedRescue });
        QVERIFY2(rescue.text().contains(QDir::toNativeSeparators(expectedRescue)), qPrintable(rescue.text()));
        QCOMPARE(log.pendingBytes(), 0);
        // Never a day file of its own making.
        if (atTheEnd == QLatin1String("gone"))
            QVERIFY(!QFileInfo::exists(dayFile()));
    } else {
        QCOMPARE(rescue.bytes, held.size());
        QVERIFY(rescue.path.isEmpty());
        QVERIFY(!rescue.error.isEmpty());
        // The loss is said, with the count.
        QVERIFY2(rescue.text().contains(QStringLiteral("%1 bytes").arg(held.size())), qPrintable(rescue.text()));
        QVERIFY2(rescue.text().contains(rescue.error), qPrintable(rescue.text()));
    }
}

void tst_CaptureLog::writtenFilesSyncedAtTheTick()
{
    QVERIFY(m_log->ensureDayFile(kStamp));
    QVERIFY(m_log->unsyncedFiles().isEmpty());
    QCOMPARE(m_log->CaptureData("a"), CaptureLog::Written);
    QCOMPARE(m_log->CaptureData("b"), CaptureLog::Written);
    QVERIFY(m_log->CaptureFallback("c"));
    QCOMPARE(m_log->unsyncedFiles(), (QStringList { dayFile(), fallbackFile() }));
    m_log->tick();
    QVERIFY(m_log->unsyncedFiles().isEmpty());
    // A file deleted before its sync is no fault.
    QCOMPARE(m_log->CaptureData("d"), CaptureLog::Written);
    QVERIFY(QFile::remove(dayFile()));
    m_log->tick();
    QVERIFY(m_log->unsyncedFiles().isEmpty());
    QVERIFY2(!m_log->report().contains(QStringLiteral("sync")), qPrintable(m_log->report()));
    // What close writes is synced by it too.
    QVERIFY(m_log->ensureDayFile(kStamp));
    QCOMPARE(m_log->CaptureData("e"), CaptureLog::Written);
    m_log->finish(m_root->path() + QStringLiteral("/state"));
    QVERIFY(m_log->unsyncedFiles().isEmpty());
}

void tst_CaptureLog::reportSaysWhatWasWrittenAndWhatWaits()
{
    const QDateTime when(QDate(2026, 1, 2), QTime(9, 30, 0));
    CaptureLog log(m_folder, [when] { return when; });
    log.setFileName(kStamp);
    QCOMPARE(log.report(),
             QDir::toNativeSeparators(dayFile()) + QStringLiteral("\nWritten since start: 0 bytes\nLast write: none yet"));
    QVERIFY(log.ensureDayFile(kStamp));
    QCOMPARE(log.CaptureData(QByteArray(1998, 'x')), CaptureLog::Written);
    QCOMPARE(log.writtenBytes(), 2000);
    const QStringList lines = log.report().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(1), QStringLiteral("Written since start: 2,000 bytes"));
    // The time of that write, by the log's clock (a moment ago).
    QVERIFY2(lines.at(2).startsWith(QStringLiteral("Last write: 09:2")) || lines.at(2) == QStringLiteral("Last write: 09:30:00"),
             qPrintable(lines.at(2)));

    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full for the rest");
    QVERIFY(QFile::remove(dayFile()));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    QCOMPARE(log.CaptureData("held"), CaptureLog::Failed);
    QCOMPARE(log.CaptureData("too"), CaptureLog::Failed);
    const QString waiting = log.report().split(QLatin1Char('\n')).value(3);
    QCOMPARE(waiting, QStringLiteral("Waiting to be written: 11 bytes (Cannot write %1: No space left on device)")
                          .arg(QDir::toNativeSeparators(dayFile())));
    QVERIFY(QFile::remove(dayFile()));
    QVERIFY(log.ensureDayFile(kStamp));
    log.tick();
    QCOMPARE(log.report().split(QLatin1Char('\n')).value(1), QStringLiteral("Written since start: 2,011 bytes"));
    QVERIFY(!log.report().contains(QStringLiteral("Waiting")));
}

QTEST_GUILESS_MAIN(tst_CaptureLog)
#include "tst_capturelog.moc"
