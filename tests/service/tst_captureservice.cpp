// The built tarvel-capture as a process, with no display and no session bus: records byte
// for byte under their day (midnight crossed under faketime), a pulled and returned device,
// a full disk held and rescued, a stop signal with bytes in flight, a bad store said with its
// file and key, one service per place, a device another program holds waited for, and what
// --status tells a site's monitoring; the journal's coverage of a day made of every kind of span,
// a viewer's close among them, and a drop past the held chunks' cap that leaves the day file as it was.
#include "journalline.h"
#include "ptycable.h"
#include "samplerecords.h"
#include "serviceprocess.h"
#include "testfiles.h"
#include "viewerclient.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int kWaitMs = 30000; // a sanitizer build on a busy machine; a due line comes far sooner

QString dayStamp(const QDate &day)
{
    return day.toString(QStringLiteral("MMddyy"));
}

// A clock of the test's own that can be set while the program runs: libfaketime reading its
// offset from a file at every call, the monotonic clock left alone as a clock set by hand does.
class SettableClock
{
public:
    static constexpr const char *kLibrary = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1";
    SettableClock(const QString &file, const QDateTime &start)
        : m_file(file), m_offset(QDateTime::currentDateTime().secsTo(start)) { set(m_offset); }
    bool isValid() const { return QFileInfo::exists(QString::fromLatin1(kLibrary)); }
    QStringList wrapper() const
    {
        return { QStringLiteral("/usr/bin/env"), QStringLiteral("LD_PRELOAD=") + QString::fromLatin1(kLibrary),
                 QStringLiteral("FAKETIME_TIMESTAMP_FILE=") + m_file, QStringLiteral("FAKETIME_NO_CACHE=1"),
                 QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC=1") };
    }
    void moveBy(qint64 seconds) { set(m_offset + seconds); }
    QDateTime now() const { return QDateTime::currentDateTime().addSecs(m_offset); }

private:
    void set(qint64 offset)
    {
        m_offset = offset;
        writeFile(m_file, (offset < 0 ? "" : "+") + QByteArray::number(offset) + "\n");
    }
    QString m_file;
    qint64 m_offset = 0;
};

struct PrintedSpan
{
    QTime start;
    QTime end; // 24:00 as an invalid time
    QString kind;
};

QList<PrintedSpan> printedSpans(const QString &text)
{
    QList<PrintedSpan> spans;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        spans.append({ QTime::fromString(fields.value(0), QStringLiteral("HH:mm:ss")),
                       QTime::fromString(fields.value(1), QStringLiteral("HH:mm:ss")), fields.value(2) });
    }
    return spans;
}

// Lines of this kind in the journal; a state of the same word does not count.
qsizetype journaledKinds(const QString &journal, const QString &kind)
{
    const QList<JournalLine> lines = JournalLine::parseAll(fileBytes(journal));
    return std::count_if(lines.cbegin(), lines.cend(), [&](const JournalLine &line) { return line.kind == kind; });
}

constexpr int kStepSeconds = 40; // the fake clock moved on between events, less than a jump
constexpr int kNearSeconds = 30;

// The printed span of this kind that begins near `start`.
std::optional<PrintedSpan> spanNear(const QList<PrintedSpan> &spans, const QString &kind, const QTime &start,
                                    int nearSeconds = kNearSeconds)
{
    for (const PrintedSpan &span : spans) {
        if (span.kind == kind && qAbs(span.start.secsTo(start)) <= nearSeconds)
            return span;
    }
    return std::nullopt;
}

}

class TestCaptureService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void capturesByteForByte_data();
    void capturesByteForByte();
    void crossesMidnight();
    void comesBackAfterThePull();
    void fullDiskHeldAndRescued();
    void stopLosesNothingInFlight();
    void badStoreSaidWithFileAndKey_data();
    void badStoreSaidWithFileAndKey();
    void onePerPlace();
    void waitsForADeviceHeldElsewhere();
    void statusWhenNothingRuns();
    void managerThatNeverReads();
    void journalTellsEachSpan();
    void journalTellsAViewersCloseAndADrop();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PtyCable> m_cable;
    std::unique_ptr<ServiceProcess> m_service;
};

void TestCaptureService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_cable = std::make_unique<PtyCable>(m_dir->filePath(QStringLiteral("phone")));
    if (!m_cable->isValid())
        QSKIP("no pseudo-terminal");
    m_service = std::make_unique<ServiceProcess>(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("service")));
    QVERIFY(m_service->writeStore(m_cable->device()));
}

void TestCaptureService::cleanup()
{
    m_service.reset();
    m_cable.reset();
    m_dir.reset();
}

void TestCaptureService::capturesByteForByte_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    for (const auto &[name, records] : sampleRecords())
        QTest::newRow(name) << records;
}

void TestCaptureService::capturesByteForByte()
{
    QFETCH(QList<QByteArray>, records);
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QByteArray expected;
    for (const QByteArray &record : records) {
        QVERIFY(m_cable->write(record));
        expected += record + "\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), expected, kWaitMs);
    }
    // What the panel would show, for a site's monitoring: the day file's count; 0 while capturing.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->status().second.contains(QStringLiteral(" records, %1 bytes").arg(expected.size())),
                             kWaitMs);
    const auto [code, text] = m_service->status();
    QCOMPARE(code, 0);
    QVERIFY2(text.startsWith(QStringLiteral("Capturing into ") + dayStamp(QDate::currentDate())), qPrintable(text));
    QCOMPARE(m_service->stop(), 0);
    QVERIFY(m_service->log().contains(QStringLiteral("Stopped; everything received is in the day files")));
}

void TestCaptureService::crossesMidnight()
{
    const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
    if (faketime.isEmpty())
        QSKIP("midnight on a clock of the test's own: needs faketime");
    // Two seconds before midnight; the fake clock runs on at the real pace.
    const QDate day(2027, 1, 2);
    m_service->start({ faketime, QStringLiteral("2027-01-02 23:59:58") });
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("before midnight"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile(day)), QByteArray("before midnight\r\n"), kWaitMs);
    QVERIFY2(m_service->waitForLog(QStringLiteral("A new day: the day file is 010327.txt")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("after midnight"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile(day.addDays(1))), QByteArray("after midnight\r\n"), kWaitMs);
    QCOMPARE(fileBytes(m_service->dayFile(day)), QByteArray("before midnight\r\n"));
}

void TestCaptureService::comesBackAfterThePull()
{
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("before"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("before\r\n"), kWaitMs);
    QVERIFY(m_cable->pull());
    QVERIFY2(m_service->waitForLog(QStringLiteral("Device Removed: ")), qPrintable(m_service->log()));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 1, kWaitMs);
    QVERIFY(m_cable->plugIn());
    QVERIFY2(m_service->waitForLog(QStringLiteral("Device Reconnected")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("after"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("before\r\nafter\r\n"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 0, kWaitMs);
}

void TestCaptureService::fullDiskHeldAndRescued()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("a full disk: needs /dev/full");
    // Today's day file is a disk that takes no more bytes.
    QVERIFY(QDir().mkpath(m_service->capture()));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), m_service->dayFile()));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("call one"));
    QVERIFY2(m_service->waitForLog(QStringLiteral("Holding")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("call two"));
    QTRY_VERIFY_WITH_TIMEOUT(m_service->status().second.contains(QStringLiteral("20 bytes")), kWaitMs);
    QCOMPARE(m_service->stop(), 0);
    // Nobody there at the end: the held records went to a rescue file beside the store.
    const QString rescue = m_dir->filePath(QStringLiteral("service/rescue"));
    const QStringList files = QDir(rescue).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(fileBytes(rescue + QLatin1Char('/') + files.constFirst()), QByteArray("call one\r\ncall two\r\n"));
    QVERIFY2(m_service->log().contains(files.constFirst()), qPrintable(m_service->log()));
}

void TestCaptureService::stopLosesNothingInFlight()
{
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    // Sent, and the stop right behind it: whatever chunks the bytes make, they all land.
    QByteArray sent;
    for (int i = 0; i < 200; ++i) {
        const QByteArray record = "record " + QByteArray::number(i) + " 0812345678 00:01:00;";
        QVERIFY(m_cable->write(record));
        sent += record;
    }
    QCOMPARE(m_service->stop(), 0);
    QCOMPARE(withoutRecordBreaks(fileBytes(m_service->dayFile())), sent);
}

void TestCaptureService::badStoreSaidWithFileAndKey_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("said");
    QTest::newRow("settings") << QByteArray("[Channel1]\nSettings=fast\n") << QStringLiteral("[Channel1] Settings: ");
    QTest::newRow("handshaking") << QByteArray("[Channel1]\nHandshaking=lots\n") << QStringLiteral("[Channel1] Handshaking: ");
    QTest::newRow("alarm minutes") << QByteArray("[Channel1]\nAlarmMinutes=soon\n") << QStringLiteral("Channel1/AlarmMinutes");
}

void TestCaptureService::badStoreSaidWithFileAndKey()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, said);
    QVERIFY(m_service->writeStore(m_cable->device(), store));
    m_service->start();
    // Said with the file it is in, and the capture goes on with the default.
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY2(m_service->log().contains(QStringLiteral("In ") + m_service->store() + QStringLiteral(", ") + said),
             qPrintable(m_service->log()));
    QVERIFY(m_cable->write("still captured"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("still captured\r\n"), kWaitMs);
}

void TestCaptureService::onePerPlace()
{
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    ServiceProcess second(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("service")));
    second.start();
    QVERIFY(second.process().waitForFinished(kWaitMs));
    QCOMPARE(second.process().exitCode(), 1);
    QVERIFY2(second.log().contains(QStringLiteral("Another capture service runs from")), qPrintable(second.log()));
    // The first goes on as if nothing happened.
    QVERIFY(m_cable->write("kept"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("kept\r\n"), kWaitMs);
}

void TestCaptureService::waitsForADeviceHeldElsewhere()
{
    // Another program has the device: here a capture of another place, as the window would.
    ServiceProcess holder(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("holder")));
    QVERIFY(holder.writeStore(m_cable->device()));
    holder.start();
    QVERIFY2(holder.waitForLog(QStringLiteral("is open; capturing")), qPrintable(holder.log()));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("it is busy, open in tarvel-capture (process %1); trying again every 2 s").arg(holder.process().processId())), qPrintable(m_service->log()));
    QCOMPARE(m_service->status().first, 1);
    QCOMPARE(holder.stop(), 0);
    // Let go: taken within a retry, and capturing.
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("after the holder"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("after the holder\r\n"), kWaitMs);
}

void TestCaptureService::managerThatNeverReads()
{
    // A notify socket nobody reads, and a watchdog that wants feeding every 10 ms: its queue
    // is full within a tenth of a second.
    const QByteArray path = QFile::encodeName(m_dir->filePath(QStringLiteral("notify")));
    const int manager = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(manager >= 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    QVERIFY(size_t(path.size()) < sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::bind(manager, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
    m_service->setVariable(QStringLiteral("NOTIFY_SOCKET"), QString::fromLocal8Bit(path));
    m_service->setVariable(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("20000"));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    // Full once a send of our own that must not wait is refused.
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    QVERIFY(probe >= 0);
    QVERIFY(QTest::qWaitFor([&] {
        return ::sendto(probe, "x", 1, MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) < 0
            && errno == EAGAIN;
    }, kWaitMs));
    ::close(probe);
    // The capture goes on all the same.
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        const QByteArray record = "record " + QByteArray::number(i);
        QVERIFY(m_cable->write(record));
        expected += record + "\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), expected, kWaitMs);
    }
    QCOMPARE(m_service->stop(), 0);
    ::close(manager);
}

void TestCaptureService::statusWhenNothingRuns()
{
    const auto [code, text] = m_service->status();
    QCOMPARE(code, 3);
    QVERIFY2(text.startsWith(QStringLiteral("The capture service is not running")), qPrintable(text));
}

void TestCaptureService::journalTellsEachSpan()
{
    SettableClock clock(m_dir->filePath(QStringLiteral("faketime")), QDateTime(QDate(2027, 3, 4), QTime(10, 0)));
    if (!clock.isValid() || !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("a clock set while the program runs and a full disk: needs libfaketime and /dev/full");
    const QDate day(2027, 3, 4);
    const QString dayFile = m_service->dayFile(day);
    const QString journal = m_service->capture() + QStringLiteral("/journal/030427.journal");
    // Each span lasts a while: once the tick has journaled an event, the clock moves on by
    // less than a jump, so one move at most comes between two ticks.
    const auto journaled = [&](const char *kind, qsizetype times = 1) {
        if (!QTest::qWaitFor([&] { return journaledKinds(journal, QString::fromLatin1(kind)) >= times; }, kWaitMs))
            return false;
        clock.moveBy(kStepSeconds);
        return true;
    };
    m_service->start(clock.wrapper());
    const QTime opened = clock.now().time();
    QVERIFY(journaled("opened"));
    QVERIFY(m_cable->write("call one"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile), QByteArray("call one\r\n"), kWaitMs);

    // The device pulled and plugged in again.
    const QTime pulled = clock.now().time();
    QVERIFY(m_cable->pull());
    QVERIFY(journaled("gone"));
    QVERIFY(m_cable->plugIn());
    QVERIFY(journaled("back"));
    QVERIFY(m_cable->write("call two"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile), QByteArray("call one\r\ncall two\r\n"), kWaitMs);

    // The disk full: held, then the day file writable again.
    const QByteArray before = fileBytes(dayFile);
    QVERIFY(QFile::remove(dayFile));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile));
    const QTime full = clock.now().time();
    QVERIFY(m_cable->write("call three"));
    QVERIFY(journaled("held"));
    const QString spare = m_dir->filePath(QStringLiteral("spare"));
    QVERIFY(writeFile(spare, before));
    QVERIFY(QFile::remove(dayFile));
    QVERIFY(QFile::rename(spare, dayFile));
    QVERIFY(journaled("writing"));
    QCOMPARE(fileBytes(dayFile), QByteArray("call one\r\ncall two\r\ncall three\r\n"));

    // Killed, and started again ten minutes later.
    const QTime killed = clock.now().time();
    m_service->kill();
    clock.moveBy(10 * 60);
    const QTime restarted = clock.now().time();
    m_service->start(clock.wrapper());
    QVERIFY(journaled("opened", 2));

    // The clock set back an hour.
    const QTime setBack = clock.now().time().addSecs(-3600);
    clock.moveBy(-3600);
    QVERIFY(journaled("clock"));
    QVERIFY(m_cable->write("call four"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile), QByteArray("call one\r\ncall two\r\ncall three\r\ncall four\r\n"),
                              kWaitMs);
    QCOMPARE(m_service->stop(), 0);
    // Nothing of the journal is in the day file, nor beside it.
    QCOMPARE(QDir(m_service->capture()).entryList(QDir::Files), QStringList{ QStringLiteral("030427.txt") });

    const auto [code, text] = m_service->coverage(QStringLiteral("030427"), clock.wrapper());
    QCOMPARE(code, 1);
    const QList<PrintedSpan> spans = printedSpans(text);
    QCOMPARE(spans.constFirst().kind, QStringLiteral("not running"));
    QVERIFY2(spanNear(spans, QStringLiteral("captured"), opened), qPrintable(text));
    QVERIFY2(spanNear(spans, QStringLiteral("device gone"), pulled), qPrintable(text));
    QVERIFY2(spanNear(spans, QStringLiteral("held"), full), qPrintable(text));
    // A stop without notice is told from the last sign of life, which is at most a minute old.
    const std::optional<PrintedSpan> down = spanNear(spans, QStringLiteral("not running"), killed, 60);
    QVERIFY2(down, qPrintable(text));
    QVERIFY2(qAbs(down->end.secsTo(restarted)) <= kNearSeconds, qPrintable(text));
    QVERIFY2(spanNear(spans, QStringLiteral("captured"), restarted), qPrintable(text));
    // After the clock went back, a span begins an hour before where the last one ended.
    QVERIFY2(spanNear(spans, QStringLiteral("captured"), setBack), qPrintable(text));
}

void TestCaptureService::journalTellsAViewersCloseAndADrop()
{
    SettableClock clock(m_dir->filePath(QStringLiteral("faketime")), QDateTime(QDate(2027, 3, 4), QTime(10, 0)));
    if (!clock.isValid() || !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("a clock set while the program runs and a full disk: needs libfaketime and /dev/full");
    const QString dayFile = m_service->dayFile(QDate(2027, 3, 4));
    const QString journal = m_service->capture() + QStringLiteral("/journal/030427.journal");
    const auto journaled = [&](const QString &kind, qsizetype times = 1) {
        if (!QTest::qWaitFor([&] { return journaledKinds(journal, kind) >= times; }, kWaitMs))
            return false;
        clock.moveBy(kStepSeconds);
        return true;
    };
    m_service->start(clock.wrapper());
    QVERIFY(journaled(JournalLine::kOpened));

    // The port closed from a viewer's desk, and opened again.
    ViewerClient desk;
    desk.attach(m_service->viewerSocket());
    QTRY_VERIFY_WITH_TIMEOUT(desk.isAttached(), kWaitMs);
    const QTime closed = clock.now().time();
    QVERIFY(desk.close() != 0);
    QVERIFY2(journaled(JournalLine::kClosed), qPrintable(m_service->log()));
    const QTime reopened = clock.now().time();
    QVERIFY(desk.open() != 0);
    QVERIFY2(journaled(JournalLine::kOpened, 2), qPrintable(m_service->log()));
    // Both said as the viewer's, not a click's nor the service's own.
    const QByteArray lines = fileBytes(journal);
    QVERIFY2(lines.contains("\tclosed\tclosed\ta viewer\n") && lines.contains("\topened\tcaptured\ta viewer\n"), lines.constData());
    desk.detach();
    QVERIFY(m_cable->write("call one"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile), QByteArray("call one\r\n"), kWaitMs);

    // A full disk under more than the held chunks' cap: the first blocks held, the rest dropped.
    const QByteArray before = fileBytes(dayFile);
    QVERIFY(QFile::remove(dayFile));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile));
    constexpr qint64 kFloodBytes = qint64(72) << 20; // past the 64 MiB cap
    constexpr qint64 kFloodBlock = qint64(64) << 10; // bytes per write
    // No line breaks in the flood, and each block its own: what the day file keeps is a
    // stretch of it that can be found again.
    QByteArray flood;
    flood.reserve(kFloodBytes);
    const auto send = [&](qint64 block) {
        const QByteArray text = "block " + QByteArray::number(block).rightJustified(6, '0') + ' ';
        const QByteArray bytes = text.repeated(int(kFloodBlock / text.size()) + 1).left(int(kFloodBlock));
        flood += bytes;
        return m_cable->write(bytes);
    };
    const QTime full = clock.now().time();
    QVERIFY(send(0));
    QVERIFY2(journaled(JournalLine::kHeld), qPrintable(m_service->log()));
    const QTime dropping = clock.now().time();
    for (qint64 block = 1; block * kFloodBlock < kFloodBytes; ++block)
        QVERIFY2(send(block), qPrintable(QStringLiteral("block %1 not taken").arg(block)));
    QVERIFY2(journaled(JournalLine::kDropped), qPrintable(m_service->log()));

    // Writable again: the held records go out, and nothing of the journal with them.
    const QString spare = m_dir->filePath(QStringLiteral("spare"));
    QVERIFY(writeFile(spare, before));
    QVERIFY(QFile::remove(dayFile));
    QVERIFY(QFile::rename(spare, dayFile));
    QVERIFY2(journaled(JournalLine::kWriting), qPrintable(m_service->log()));
    const QByteArray kept = fileBytes(dayFile);
    QVERIFY(kept.startsWith(before));
    QVERIFY(kept.endsWith("\r\n"));
    const QByteArray keptFlood = withoutRecordBreaks(kept.mid(before.size()));
    QVERIFY2(keptFlood.size() > 0 && keptFlood.size() < flood.size(), qPrintable(QString::number(keptFlood.size())));
    QVERIFY(keptFlood == flood.left(keptFlood.size()));
    QCOMPARE(m_service->stop(), 0);
    QCOMPARE(QDir(m_service->capture()).entryList(QDir::Files), QStringList{ QStringLiteral("030427.txt") });

    const auto [code, text] = m_service->coverage(QStringLiteral("030427"), clock.wrapper());
    QCOMPARE(code, 1);
    const QList<PrintedSpan> spans = printedSpans(text);
    const std::optional<PrintedSpan> shut = spanNear(spans, QStringLiteral("closed"), closed);
    QVERIFY2(shut, qPrintable(text));
    QVERIFY2(qAbs(shut->end.secsTo(reopened)) <= kNearSeconds, qPrintable(text));
    QVERIFY2(spanNear(spans, QStringLiteral("captured"), reopened), qPrintable(text));
    QVERIFY2(spanNear(spans, QStringLiteral("held"), full), qPrintable(text));
    QVERIFY2(spanNear(spans, QStringLiteral("dropped"), dropping, kStepSeconds + kNearSeconds), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCaptureService)
#include "tst_captureservice.moc"
