// The capture health and its alarms, fed readings as the window's clock tick
// takes them, on a clock of the test's own.
#include "capturehealth.h"
#include "healthalarms.h"
#include "healthtexts.h"

#include <QDir>
#include <QTest>

namespace {
constexpr qint64 kSecond = 1000;        // milliseconds
constexpr qint64 kMinute = 60 * kSecond; // milliseconds
}

Q_DECLARE_METATYPE(HealthReading)
Q_DECLARE_METATYPE(DayFileCount)

class TestCaptureHealth : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void stateInWords_data();
    void stateInWords();
    void countsAndLastRecord();
    void newDayStartsCountsAgain();
    void countsAreTheDayFilesWhenItCanBeRead_data();
    void countsAreTheDayFilesWhenItCanBeRead();
    void quietLineRaisesOnceAndClearsOnce();
    void quietCountsFromTheOpenAndIgnoresAClosedPort();
    void arrivalsInPollingModeAreNotQuiet();
    void holdingAndDroppingOncePerStreak();
    void deviceGoneOnlyAfterTheMinutes();
    void unattendedOpenThatKeepsFailing();
    void zeroMinutesRaisesNothing();
    void stepsChangeExactlyWithTheText();

private:
    // A channel open in event-driven mode on a day file that takes every chunk.
    HealthReading open() const;
    // One tick, `later` milliseconds after the last one.
    QList<AlarmEvent> tick(HealthReading reading, qint64 later = kSecond);
    static QStringList names(const QList<AlarmEvent> &events);

    CaptureHealth m_health;
    HealthAlarms m_alarms;
    qint64 m_now = 0;         // milliseconds
    QDateTime m_wall;
};

void TestCaptureHealth::init()
{
    m_health = CaptureHealth();
    m_alarms = HealthAlarms();
    m_now = 1000000;
    m_wall = QDateTime(QDate(2026, 12, 26), QTime(14, 2, 0));
}

HealthReading TestCaptureHealth::open() const
{
    HealthReading r;
    r.link = LinkPhase::Capturing;
    r.device = QStringLiteral("/dev/ttyUSB0");
    r.dayFile = QStringLiteral("/data/tarvel/122626.txt");
    r.fallbackFile = QStringLiteral("/data/tarvel/test2.txt");
    return r;
}

QList<AlarmEvent> TestCaptureHealth::tick(HealthReading reading, qint64 later)
{
    m_now += later;
    m_wall = m_wall.addMSecs(later);
    reading.monotonic = m_now;
    reading.wall = m_wall;
    m_health.update(reading);
    return m_alarms.update(m_health);
}

QStringList TestCaptureHealth::names(const QList<AlarmEvent> &events)
{
    QStringList out;
    for (const AlarmEvent &e : events)
        out.append(e.name());
    return out;
}

void TestCaptureHealth::stateInWords_data()
{
    QTest::addColumn<HealthReading>("reading");
    QTest::addColumn<int>("fallbackChunks");
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("text");
    using S = CaptureHealth::State;
    const auto row = [](const char *name, HealthReading r, int state, const char *text, int fallback = 0) {
        QTest::newRow(name) << r << fallback << state << QString::fromUtf8(text);
    };
    const HealthReading base = open();
    row("capturing", base, int(S::Capturing), "Capturing into 122626.txt");
    row("into the fallback", base, int(S::Capturing), "Capturing into test2.txt: the day file is missing", 1);
    HealthReading r = base;
    // As the capture words it.
    r.fallbackReason = QDir::toNativeSeparators(QStringLiteral("/data/tarvel/122626.txt"))
        + QStringLiteral(" is not a regular file but a named pipe");
    row("into the fallback, the day file a named pipe", r, int(S::Capturing),
        "Capturing into test2.txt: 122626.txt is not a regular file but a named pipe", 1);
    r = base;
    r.link = LinkPhase::Polling;
    row("polling", r, int(S::Polling), "Shown but not captured (polling mode)");
    r = HealthReading();
    row("closed", r, int(S::Closed), "Port closed");
    r.link = LinkPhase::OpenRetrying;
    row("closed, retrying the open", r, int(S::Closed), "Port closed, trying to open it");
    r = base;
    r.link = LinkPhase::ClosedByCancel;
    row("closed by Cancel", r, int(S::ClosedByCancel),
        "Port closed by Cancel: the next click on OffCom resets the channel");
    r.link = LinkPhase::DeviceGone;
    row("device gone", r, int(S::DeviceGone), "Device gone, retrying");
    r = base;
    r.heldBytes = 12345;
    // As the capture words it: the path in the system's own separators.
    r.heldReason = QStringLiteral("Cannot write %1: No space left on device")
                       .arg(QDir::toNativeSeparators(QStringLiteral("/data/tarvel/122626.txt")));
    row("holding", r, int(S::Holding), "Holding 12,345 bytes: Cannot write 122626.txt: No space left on device");
    r.link = LinkPhase::Closed;
    row("holding with the port closed", r, int(S::Holding),
        "Holding 12,345 bytes: Cannot write 122626.txt: No space left on device");
    r = base;
    r.heldBytes = 64;
    r.droppedBytes = 1;
    r.heldReason = QStringLiteral("full");
    row("dropped", r, int(S::Dropping), "1 byte dropped: full");
}

void TestCaptureHealth::stateInWords()
{
    QFETCH(HealthReading, reading);
    QFETCH(int, fallbackChunks);
    QFETCH(int, state);
    QFETCH(QString, text);
    for (int i = 0; i < fallbackChunks; ++i)
        m_health.chunk(CaptureLog::Chunk::ToFallback, 3);
    tick(reading);
    QCOMPARE(int(m_health.state()), state);
    QCOMPARE(m_health.stateText(), text);
}

void TestCaptureHealth::countsAndLastRecord()
{
    tick(open());
    QCOMPARE(m_health.countsText(), QStringLiteral("Today: 0 records, 0 bytes"));
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("No record yet"));
    m_health.chunk(CaptureLog::Chunk::Written, 1000);
    m_health.chunk(CaptureLog::Chunk::Held, 234);
    tick(open());
    QCOMPARE(m_health.countsText(), QStringLiteral("Today: 2 records, 1,234 bytes"));
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("Last record 14:02, just now"));
    tick(open(), 3 * kMinute);
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("Last record 14:02, 3 min ago"));
    tick(open(), 2 * 60 * kMinute);
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("Last record 14:02, 2 h 3 min ago"));
    m_health.chunk(CaptureLog::Chunk::Written, 1);
    tick(open());
    QCOMPARE(m_health.countsText(), QStringLiteral("Today: 3 records, 1,235 bytes"));
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("Last record 16:05, just now"));
}

void TestCaptureHealth::newDayStartsCountsAgain()
{
    m_health.chunk(CaptureLog::Chunk::Written, 10);
    tick(open());
    QCOMPARE(m_health.recordsToday(), 1);
    // A chunk before the name box turns to the new day still belongs to the old day's file.
    m_health.chunk(CaptureLog::Chunk::Written, 5);
    tick(open(), 10 * 60 * kMinute);
    QCOMPARE(m_health.recordsToday(), 2);
    HealthReading tomorrow = open();
    tomorrow.dayFile = QStringLiteral("/data/tarvel/122726.txt");
    tick(tomorrow);
    QCOMPARE(m_health.countsText(), QStringLiteral("Today: 0 records, 0 bytes"));
    QCOMPARE(m_health.stateText(), QStringLiteral("Capturing into 122726.txt"));
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("Last record 00:02, just now"));
    // A last record of another day says its day.
    tomorrow.dayFile = QStringLiteral("/data/tarvel/122826.txt");
    tick(tomorrow, 24 * 60 * kMinute);
    QCOMPARE(m_health.lastRecordText(), QStringLiteral("Last record 12/27 00:02, 24 h ago"));
}

void TestCaptureHealth::countsAreTheDayFilesWhenItCanBeRead_data()
{
    QTest::addColumn<DayFileCount>("count");
    QTest::addColumn<QString>("counts");
    QTest::addColumn<QString>("beside"); // the tooltip's line about them; empty: none
    const QString today = open().dayFile;
    const QString run = QStringLiteral("Today: 2 records, 1,234 bytes");
    QTest::newRow("not counted yet") << DayFileCount() << run << QString();
    QTest::newRow("the day file's") << DayFileCount { today, 9, 4830, {} } << QStringLiteral("Today: 9 records, 4,830 bytes")
                                    << QStringLiteral("Captured today by this run: 2 records, 1,234 bytes");
    // Yesterday's, come in after midnight.
    QTest::newRow("another day's file") << DayFileCount { QStringLiteral("/data/tarvel/122526.txt"), 9, 4830, {} } << run
                                        << QString();
    QTest::newRow("cannot be read")
        << DayFileCount { today, -1, 0, QDir::toNativeSeparators(today) + QStringLiteral(" is not a regular file but a named pipe") }
        << run << QStringLiteral("Counts of this run only: 122626.txt is not a regular file but a named pipe");
}

void TestCaptureHealth::countsAreTheDayFilesWhenItCanBeRead()
{
    QFETCH(DayFileCount, count);
    QFETCH(QString, counts);
    QFETCH(QString, beside);
    m_health.chunk(CaptureLog::Chunk::Written, 1000);
    m_health.chunk(CaptureLog::Chunk::Written, 234);
    tick(open());
    m_health.setDayFileCount(count);
    QCOMPARE(m_health.countsText(), counts);
    const QStringList lines = m_health.details().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), counts);
    if (beside.isEmpty())
        QVERIFY2(!lines.value(1).contains(QStringLiteral("this run")), qPrintable(lines.value(1)));
    else
        QCOMPARE(lines.value(1), beside);
}

void TestCaptureHealth::quietLineRaisesOnceAndClearsOnce()
{
    m_alarms.setMinutes(30);
    QVERIFY(tick(open()).isEmpty());
    QVERIFY(tick(open(), 29 * kMinute).isEmpty());
    const QList<AlarmEvent> raised = tick(open(), kMinute);
    QCOMPARE(names(raised), QStringList { QStringLiteral("quiet-line") });
    QCOMPARE(raised.first().detail, QStringLiteral("No record for 30 min"));
    QVERIFY(m_alarms.quietRaised());
    // Raised once per quiet spell, however long it lasts.
    QVERIFY(tick(open(), 60 * kMinute).isEmpty());
    m_health.chunk(CaptureLog::Chunk::Written, 80);
    const QList<AlarmEvent> cleared = tick(open());
    QCOMPARE(names(cleared), QStringList { QStringLiteral("records-again") });
    QCOMPARE(cleared.first().detail, QStringLiteral("Records again after 1 h 30 min without one"));
    QVERIFY(!m_alarms.quietRaised());
    QVERIFY(tick(open()).isEmpty());
    // The next quiet spell counts from the last record.
    QVERIFY(tick(open(), 29 * kMinute).isEmpty());
    QCOMPARE(names(tick(open(), kMinute)), QStringList { QStringLiteral("quiet-line") });
}

void TestCaptureHealth::quietCountsFromTheOpenAndIgnoresAClosedPort()
{
    m_alarms.setMinutes(5);
    QVERIFY(tick(HealthReading(), 60 * kMinute).isEmpty());
    QVERIFY(tick(open()).isEmpty());
    QVERIFY(tick(open(), 4 * kMinute).isEmpty());
    QCOMPARE(names(tick(open(), kMinute)), QStringList { QStringLiteral("quiet-line") });
    // Closing clears the alarm without a "records again": nothing came.
    QVERIFY(tick(HealthReading()).isEmpty());
    QVERIFY(!m_alarms.anyRaised());
    HealthReading cancelled = open();
    cancelled.link = LinkPhase::ClosedByCancel;
    QVERIFY(tick(cancelled, 60 * kMinute).isEmpty());
}

void TestCaptureHealth::arrivalsInPollingModeAreNotQuiet()
{
    m_alarms.setMinutes(5);
    HealthReading polling = open();
    polling.link = LinkPhase::Polling;
    for (int minute = 0; minute < 20; ++minute) {
        polling.bytesIn += 100;
        QVERIFY(tick(polling, kMinute).isEmpty());
    }
    QCOMPARE(names(tick(polling, 5 * kMinute)), QStringList { QStringLiteral("quiet-line") });
    polling.bytesIn += 1;
    QCOMPARE(names(tick(polling)), QStringList { QStringLiteral("records-again") });
}

void TestCaptureHealth::holdingAndDroppingOncePerStreak()
{
    m_alarms.setMinutes(30);
    tick(open());
    HealthReading r = open();
    r.heldBytes = 100;
    r.heldReason = QStringLiteral("Cannot write: No space left on device");
    QCOMPARE(names(tick(r)), QStringList { QStringLiteral("capture-holding") });
    r.heldBytes = 200;
    QVERIFY(tick(r).isEmpty());
    r.droppedBytes = 50;
    QCOMPARE(names(tick(r)), QStringList { QStringLiteral("capture-dropping") });
    QCOMPARE(m_health.stateText(), QStringLiteral("50 bytes dropped: Cannot write: No space left on device"));
    r.droppedBytes = 80;
    QVERIFY(tick(r).isEmpty());
    QCOMPARE(m_health.stateText(), QStringLiteral("80 bytes dropped: Cannot write: No space left on device"));
    r.heldBytes = 0;
    const QList<AlarmEvent> again = tick(r);
    QCOMPARE(names(again), QStringList { QStringLiteral("capture-writing") });
    QVERIFY(again.first().detail.contains(QStringLiteral("lost")));
    QCOMPARE(int(m_health.state()), int(CaptureHealth::State::Capturing));
    // A new streak is a new alarm; its drops count from its own start.
    r.heldBytes = 10;
    QCOMPARE(names(tick(r)), QStringList { QStringLiteral("capture-holding") });
    QCOMPARE(int(m_health.state()), int(CaptureHealth::State::Holding));
    r.droppedBytes = 81;
    QCOMPARE(names(tick(r)), QStringList { QStringLiteral("capture-dropping") });
    QCOMPARE(m_health.stateText(), QStringLiteral("1 byte dropped: Cannot write: No space left on device"));
}

void TestCaptureHealth::deviceGoneOnlyAfterTheMinutes()
{
    m_alarms.setMinutes(10);
    tick(open());
    HealthReading gone = open();
    gone.link = LinkPhase::DeviceGone;
    QVERIFY(tick(gone).isEmpty());
    QVERIFY(tick(gone, 9 * kMinute).isEmpty());
    // Back within the minutes: no alarm, and nothing to clear.
    QVERIFY(tick(open()).isEmpty());
    QVERIFY(tick(gone).isEmpty());
    const QList<AlarmEvent> raised = tick(gone, 10 * kMinute);
    QCOMPARE(names(raised), QStringList { QStringLiteral("device-gone") });
    QCOMPARE(raised.first().detail, QStringLiteral("/dev/ttyUSB0 gone for 10 min"));
    QVERIFY(tick(gone, 60 * kMinute).isEmpty());
    // The quiet line is not raised beside it: a missing device says more.
    QVERIFY(!m_alarms.quietRaised());
    QCOMPARE(names(tick(open())), QStringList { QStringLiteral("device-back") });
}

void TestCaptureHealth::unattendedOpenThatKeepsFailing()
{
    m_alarms.setMinutes(10);
    HealthReading retrying;
    retrying.link = LinkPhase::OpenRetrying;
    retrying.device = QStringLiteral("/dev/ttyUSB0");
    QVERIFY(tick(retrying).isEmpty());
    QCOMPARE(m_health.stateText(), QStringLiteral("Port closed, trying to open it"));
    const QList<AlarmEvent> raised = tick(retrying, 10 * kMinute);
    QCOMPARE(names(raised), QStringList { QStringLiteral("device-gone") });
    QCOMPARE(raised.first().detail, QStringLiteral("/dev/ttyUSB0 gone for 10 min"));
    QCOMPARE(names(tick(open())), QStringList { QStringLiteral("device-back") });
}

void TestCaptureHealth::zeroMinutesRaisesNothing()
{
    tick(open());
    HealthReading r = open();
    r.heldBytes = 10;
    r.droppedBytes = 10;
    r.link = LinkPhase::DeviceGone;
    QVERIFY(tick(r, 24 * 60 * kMinute).isEmpty());
    QVERIFY(!m_alarms.anyRaised());
    // Set meanwhile: the streaks under way are raised at the next tick; the device's
    // minutes count from when it went.
    m_alarms.setMinutes(1);
    QCOMPARE(names(tick(r)), (QStringList { QStringLiteral("capture-holding"), QStringLiteral("capture-dropping") }));
}

// The panel builds its texts again only when a step changes: a step that stays while
// the text moves would leave the panel stale, one that moves while the text stays wastes.
void TestCaptureHealth::stepsChangeExactlyWithTheText()
{
    constexpr qint64 kSecond = 1000;         // milliseconds
    constexpr qint64 kMinute = 60 * kSecond; // milliseconds
    constexpr qint64 kHour = 60 * kMinute;   // milliseconds
    // Around each place where a text can change: 0, seconds, the minute, minutes, the hour, a day.
    QList<qint64> times;
    for (qint64 edge : { qint64(0), kSecond, 59 * kSecond, kMinute, 2 * kMinute, 59 * kMinute, kHour, kHour + kMinute,
                         2 * kHour, 24 * kHour, 24 * kHour + 59 * kMinute })
        for (qint64 offset : { qint64(-1), qint64(0), qint64(1), qint64(499) })
            if (edge + offset >= 0)
                times.append(edge + offset);
    for (qint64 a : times) {
        for (qint64 b : times) {
            QCOMPARE(HealthTexts::ago(a) == HealthTexts::ago(b), HealthTexts::agoStep(a) == HealthTexts::agoStep(b));
            QCOMPARE(HealthTexts::duration(a) == HealthTexts::duration(b),
                     HealthTexts::durationStep(a) == HealthTexts::durationStep(b));
        }
    }
}

QTEST_GUILESS_MAIN(TestCaptureHealth)
#include "tst_capturehealth.moc"
