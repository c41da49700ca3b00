// The recorder as the clock tick drives it, writing real files in a folder of the test's:
// each change journaled once with its state, a sign of life at most once a minute, the clock
// set back and forward, a new day's file, a stop without notice told at the next start, a
// journal that cannot be written said once, and writes held and dropped by a real capture
// on a full disk.
#include "capturelog.h"
#include "daycoverage.h"
#include "journalfiles.h"
#include "journalrecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {
const QDateTime kStart(QDate(2027, 3, 4), QTime(10, 0));
const JournalRecorder::Who kWho{ .program = QStringLiteral("window"), .version = QStringLiteral("1.0"),
                                 .unattendedOpener = QStringLiteral("open at start") };

// One tick's reading: `second` of wall and monotonic time since kStart (the wall moved by `jump` more).
struct Step
{
    int second = 0;
    LinkPhase link = LinkPhase::Capturing;
    qint64 held = 0;
    qint64 dropped = 0;
    QString fallback {};
    int jump = 0; // seconds the wall clock was set by
};

HealthReading readingOf(const Step &step)
{
    HealthReading r;
    r.link = step.link;
    r.device = QStringLiteral("/dev/ttyUSB0");
    r.heldBytes = step.held;
    r.heldReason = step.held ? QStringLiteral("No space left on device") : QString();
    r.droppedBytes = step.dropped;
    r.fallbackReason = step.fallback;
    r.wall = kStart.addSecs(step.second + step.jump);
    r.monotonic = qint64(step.second) * 1000;
    return r;
}

QStringList kindsIn(const QString &folder, const QDate &day)
{
    QList<JournalLine> lines;
    JournalFiles::read(JournalFiles::pathFor(folder, day), lines);
    QStringList kinds;
    for (const JournalLine &line : lines)
        kinds.append(line.kind + QLatin1Char('/') + line.state);
    return kinds;
}
}

Q_DECLARE_METATYPE(QList<Step>)

class TestJournalRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void journalsChanges_data();
    void journalsChanges();
    void signOfLifeOncePerMinute();
    void newDayGoesOn();
    void stopWithoutNoticeToldAtNextStart();
    void unwritableJournalSaidOnce();
    void fullDiskHeldThenDropped();
};

void TestJournalRecorder::journalsChanges_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::addColumn<bool>("unattended");
    QTest::addColumn<QStringList>("expected");
    using L = LinkPhase;
    QTest::newRow("opened at start, closed by a click")
        << QList<Step>{ { 0, L::Closed }, { 1, L::Capturing }, { 5, L::Closed } } << true
        << QStringList{ "started/closed", "opened/captured", "closed/closed" };
    QTest::newRow("device gone and back")
        << QList<Step>{ { 0, L::Capturing }, { 2, L::DeviceGone }, { 9, L::Capturing } } << false
        << QStringList{ "started/closed", "opened/captured", "gone/gone", "back/captured" };
    QTest::newRow("Cancel at a prompt")
        << QList<Step>{ { 0, L::Capturing }, { 3, L::ClosedByCancel } } << false
        << QStringList{ "started/closed", "opened/captured", "closed/closed" };
    QTest::newRow("held, dropped, writing again")
        << QList<Step>{ { 0 }, { 1, L::Capturing, 10 }, { 2, L::Capturing, 20 }, { 3, L::Capturing, 20, 5 },
                        { 4, L::Capturing, 20, 9 }, { 5, L::Capturing, 0, 9 } }
        << false << QStringList{ "started/closed", "opened/captured", "held/held", "dropped/dropped", "writing/captured" };
    QTest::newRow("a new hold after drops is held first")
        << QList<Step>{ { 0, L::Capturing, 0, 7 }, { 1, L::Capturing, 10, 7 } } << false
        << QStringList{ "started/closed", "opened/captured", "held/held" };
    QTest::newRow("fallback and back")
        << QList<Step>{ { 0 }, { 1, L::Capturing, 0, 0, QStringLiteral("missing") }, { 2 } } << false
        << QStringList{ "started/closed", "opened/captured", "fallback/fallback", "dayfile/captured" };
    QTest::newRow("the clock set back an hour")
        << QList<Step>{ { 0 }, { 1 }, { 2, L::Capturing, 0, 0, {}, -3600 } } << false
        << QStringList{ "started/closed", "opened/captured", "clock/captured" };
    QTest::newRow("the clock set forward two minutes")
        << QList<Step>{ { 0 }, { 1 }, { 2, L::Capturing, 0, 0, {}, 120 } } << false
        << QStringList{ "started/closed", "opened/captured", "clock/captured" };
    QTest::newRow("the clock set by less than a minute says nothing")
        << QList<Step>{ { 0 }, { 1 }, { 2, L::Capturing, 0, 0, {}, 50 } } << false
        << QStringList{ "started/closed", "opened/captured" };
    QTest::newRow("an unattended open that finds no device, then does")
        << QList<Step>{ { 0, L::OpenRetrying }, { 4, L::Capturing } } << true
        << QStringList{ "started/closed", "waiting/gone", "opened/captured" };
    QTest::newRow("polling is journaled")
        << QList<Step>{ { 0 }, { 1, L::Polling }, { 2 } } << false
        << QStringList{ "started/closed", "opened/captured", "polling/polling", "opened/captured" };
}

void TestJournalRecorder::journalsChanges()
{
    QFETCH(QList<Step>, steps);
    QFETCH(bool, unattended);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    JournalRecorder recorder(dir.path(), kWho);
    for (const Step &step : steps) {
        if (unattended && step.link == LinkPhase::Capturing)
            recorder.noteUnattendedOpen();
        recorder.tick(readingOf(step));
    }
    QCOMPARE(kindsIn(dir.path(), kStart.date()), expected);
    QList<JournalLine> lines;
    QVERIFY(JournalFiles::read(JournalFiles::pathFor(dir.path(), kStart.date()), lines));
    QCOMPARE(lines.constFirst().detail, QStringLiteral("window 1.0"));
    const auto opened = std::find_if(lines.cbegin(), lines.cend(), [](const JournalLine &l) { return l.kind == JournalLine::kOpened; });
    if (opened != lines.cend())
        QCOMPARE(opened->detail, unattended ? QStringLiteral("open at start") : QStringLiteral("a click"));
    for (const JournalLine &line : lines) {
        if (line.kind == JournalLine::kClock)
            QVERIFY2(line.detail.startsWith(QStringLiteral("from 2027-03-04T10:00:02, ")), qPrintable(line.detail));
    }
}

void TestJournalRecorder::signOfLifeOncePerMinute()
{
    QTemporaryDir dir;
    JournalRecorder recorder(dir.path(), kWho);
    for (int second = 0; second <= 10 * 60; ++second)
        recorder.tick(readingOf({ second }));
    const QStringList kinds = kindsIn(dir.path(), kStart.date());
    QCOMPARE(kinds.count(QStringLiteral("alive/captured")), 10);
    QCOMPARE(kinds.size(), 12);
}

void TestJournalRecorder::newDayGoesOn()
{
    QTemporaryDir dir;
    JournalRecorder recorder(dir.path(), kWho);
    const int toMidnight = int(kStart.secsTo(QDateTime(kStart.date().addDays(1), QTime(0, 0))));
    recorder.tick(readingOf({ toMidnight - 2 }));
    recorder.tick(readingOf({ toMidnight - 1, LinkPhase::DeviceGone }));
    recorder.tick(readingOf({ toMidnight, LinkPhase::DeviceGone }));
    QCOMPARE(kindsIn(dir.path(), kStart.date().addDays(1)), QStringList{ "day/gone" });
    // The day before ends as it went on, not as a stop.
    DayCoverage::Input input;
    input.day = kStart.date();
    input.journalExists = true;
    JournalFiles::read(JournalFiles::pathFor(dir.path(), input.day), input.lines);
    JournalFiles::read(JournalFiles::pathFor(dir.path(), input.day.addDays(1)), input.nextDay);
    input.now = kStart.addDays(2);
    const QList<DayCoverage::Span> spans = DayCoverage::spans(input);
    QCOMPARE(spans.constLast().kind, DayCoverage::Kind::DeviceGone);
    QCOMPARE(spans.constLast().end, QDateTime(kStart.date().addDays(1), QTime(0, 0)));
}

void TestJournalRecorder::stopWithoutNoticeToldAtNextStart()
{
    QTemporaryDir dir;
    {
        JournalRecorder first(dir.path(), kWho);
        for (int second = 0; second <= 130; ++second)
            first.tick(readingOf({ second }));
        // Gone without stop(): killed.
    }
    JournalRecorder second(dir.path(), kWho);
    second.tick(readingOf({ 600 }));
    second.stop(kStart.addSecs(700));
    second.tick(readingOf({ 701 })); // nothing after the stop
    QList<JournalLine> lines;
    QVERIFY(JournalFiles::read(JournalFiles::pathFor(dir.path(), kStart.date()), lines));
    QStringList kinds;
    for (const JournalLine &line : lines)
        kinds.append(line.kind);
    QCOMPARE(kinds, (QStringList{ "started", "opened", "alive", "alive", "unclean", "started", "opened", "stopped" }));
    QCOMPARE(lines.at(4).detail, QStringLiteral("2027-03-04T10:02:00"));
    // A clean stop leaves nothing to tell.
    JournalRecorder third(dir.path(), kWho);
    third.tick(readingOf({ 800 }));
    QVERIFY(JournalFiles::read(JournalFiles::pathFor(dir.path(), kStart.date()), lines));
    QCOMPARE(lines.at(8).kind, JournalLine::kStarted);
}

void TestJournalRecorder::unwritableJournalSaidOnce()
{
    QTemporaryDir dir;
    // Something that is no folder stands where the journal's folder goes.
    QFile blocker(JournalFiles::folder(dir.path()));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    JournalRecorder recorder(dir.path(), kWho);
    recorder.tick(readingOf({ 0 }));
    const QString problem = recorder.takeProblem();
    QVERIFY2(problem.startsWith(QStringLiteral("The capture journal is not written: ")), qPrintable(problem));
    recorder.tick(readingOf({ 1, LinkPhase::Closed }));
    QCOMPARE(recorder.takeProblem(), QString());
    QVERIFY(blocker.remove());
    recorder.tick(readingOf({ 2 }));
    QCOMPARE(recorder.takeProblem(), QString());
    QCOMPARE(kindsIn(dir.path(), kStart.date()), QStringList{ "opened/captured" });
}

void TestJournalRecorder::fullDiskHeldThenDropped()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("a full disk: needs /dev/full");
    QTemporaryDir dir;
    const QString capture = dir.filePath(QStringLiteral("capture"));
    QVERIFY(QDir().mkpath(capture));
    CaptureLog log(capture, [] { return kStart; }, 40);
    log.setFileName(QStringLiteral("030427"));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), log.pathFor(QStringLiteral("030427"))));
    JournalRecorder recorder(capture, kWho);
    int second = 0;
    const auto tick = [&] {
        HealthReading r = readingOf({ second++ });
        r.heldBytes = log.pendingBytes();
        r.heldReason = log.heldReason();
        r.droppedBytes = log.droppedBytes();
        recorder.tick(r);
    };
    tick();
    QCOMPARE(log.capture("call one"), CaptureLog::Chunk::Held);
    tick();
    QCOMPARE(log.capture("call two"), CaptureLog::Chunk::Held);
    tick();
    QCOMPARE(log.capture("call three is long"), CaptureLog::Chunk::Dropped);
    tick();
    QVERIFY(QFile::remove(log.pathFor(QStringLiteral("030427"))));
    QVERIFY(log.ensureDayFile(QStringLiteral("030427")));
    log.tick();
    QCOMPARE(log.pendingBytes(), 0);
    tick();
    QCOMPARE(kindsIn(capture, kStart.date()),
             (QStringList{ "started/closed", "opened/captured", "held/held", "dropped/dropped", "writing/captured" }));
}

QTEST_GUILESS_MAIN(TestJournalRecorder)
#include "tst_journalrecorder.moc"
