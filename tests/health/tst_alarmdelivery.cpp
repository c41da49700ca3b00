// Where alarms go: the alert command, run without a shell, and desktop
// notifications over a real session bus to a notification service of the test's own.
#include "alertcommand.h"
#include "argvscript.h"
#include "capturemonitor.h"
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
#include "desktopnotifier.h"
#include "eventloopgap.h"
#include "mutebuspeer.h"
#include "notificationreceiver.h"
#include "sessionbus.h"
#include "sessionbusprobe.h"
#endif

#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr qint64 kMinute = 60 * 1000; // milliseconds
constexpr int kFrozenMs = 1000;       // milliseconds: a window still this long has frozen
constexpr int kGivenUpMs = 20000;     // milliseconds to wait for a bus to be given up

enum class HostileBus { Mute, Stopped, NotifyUnanswered };
}
Q_DECLARE_METATYPE(HostileBus)

class TestAlarmDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void alertCommandGetsTheEventAsItIs_data();
    void alertCommandGetsTheEventAsItIs();
    void longDetailIsCutAndSaysSo_data();
    void longDetailIsCutAndSaysSo();
    void alertCommandThatCannotStart_data();
    void alertCommandThatCannotStart();
    void notificationReachesTheDesktop();
    void missingNotificationServiceIsSaid();
    void busThatNeverAnswersIsGivenUp_data();
    void busThatNeverAnswersIsGivenUp();
    void probeTellsABusThatAnswers();
    void monitorSendsEachAlarmOnce();

private:
    QString argvScript()
    {
        m_script.clear();
        return m_script.program();
    }
    QStringList argvWritten() const { return m_script.written(); }

    ArgvScript m_script;
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<NotificationReceiver> m_receiver;
#endif
};

void TestAlarmDelivery::initTestCase()
{
    QVERIFY(m_script.isValid());
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(m_bus->isValid(), qPrintable(m_bus->why()));
    m_bus->useForThisProcess();
    m_receiver = std::make_unique<NotificationReceiver>(m_bus->address());
    QVERIFY2(m_receiver->isValid(), qPrintable(m_receiver->why()));
#endif
}

void TestAlarmDelivery::cleanupTestCase()
{
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    m_receiver.reset();
    m_bus.reset();
#endif
}

void TestAlarmDelivery::alertCommandGetsTheEventAsItIs_data()
{
    QTest::addColumn<QString>("detail");
    QTest::newRow("plain") << QStringLiteral("No record for 30 min");
    QTest::newRow("shell text stays text") << QStringLiteral("$(touch pwned); rm -rf x `id` \"quoted\" 'single' | &");
    QTest::newRow("Thai and blanks") << QStringLiteral("  ไม่มีบันทึก  ");
    QTest::newRow("empty") << QString();
}

void TestAlarmDelivery::alertCommandGetsTheEventAsItIs()
{
    QFETCH(QString, detail);
    AlertCommand alert;
    alert.setProgram(argvScript());
    QVERIFY2(alert.run(QStringLiteral("quiet-line"), QStringLiteral("1"), detail), qPrintable(alert.errorString()));
    QVERIFY(alert.errorString().isEmpty());
    QTRY_COMPARE(argvWritten(), (QStringList { QStringLiteral("quiet-line"), QStringLiteral("1"), detail }));
    QVERIFY(!QFile::exists(QStringLiteral("pwned")));
}

void TestAlarmDelivery::longDetailIsCutAndSaysSo_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("cut");
    QTest::newRow("at the limit") << QString(AlertCommand::kMaxDetail, QLatin1Char('d')) << false;
    QTest::newRow("200 KiB") << QString(200 * 1024, QLatin1Char('d')) << true;
    // Three bytes a character in the program's arguments: 150 KiB.
    QTest::newRow("Thai, 150 KiB") << QString(50 * 1024, QChar(0x0E1A)) << true;
    // A character of two halves where the cut falls.
    QString pairs;
    while (pairs.size() < 3 * AlertCommand::kMaxDetail)
        pairs += QStringLiteral("x\U0001F4DE");
    QTest::newRow("pairs at the cut") << pairs << true;
}

void TestAlarmDelivery::longDetailIsCutAndSaysSo()
{
    QFETCH(QString, detail);
    QFETCH(bool, cut);
    AlertCommand alert;
    alert.setProgram(argvScript());
    QVERIFY2(alert.run(QStringLiteral("device-gone"), QStringLiteral("1"), detail), qPrintable(alert.errorString()));
    QTRY_COMPARE(argvWritten().size(), 3);
    const QString got = argvWritten().at(2);
    if (!cut) {
        QCOMPARE(got, detail);
        return;
    }
    QVERIFY(got.size() <= AlertCommand::kMaxDetail);
    const QString note = QStringLiteral(" [cut: %1 characters in all]").arg(detail.size());
    QVERIFY2(got.endsWith(note), qPrintable(got.right(60)));
    const QString kept = got.chopped(note.size());
    QVERIFY(detail.startsWith(kept));
    QVERIFY(kept.size() > AlertCommand::kMaxDetail - note.size() - 2);
    QVERIFY(!kept.back().isHighSurrogate());
}

void TestAlarmDelivery::alertCommandThatCannotStart_data()
{
    QTest::addColumn<QString>("program");
    QTest::newRow("missing") << m_script.missingProgram();
    QTest::newRow("a folder") << m_script.folder();
    QTest::newRow("not in PATH") << QStringLiteral("tarvel-no-such-alert-program");
}

void TestAlarmDelivery::alertCommandThatCannotStart()
{
    QFETCH(QString, program);
    AlertCommand alert;
    alert.setProgram(program);
    QVERIFY(!alert.run(QStringLiteral("quiet-line"), QStringLiteral("1"), QStringLiteral("x")));
    QVERIFY2(alert.errorString().contains(program), qPrintable(alert.errorString()));
    // A start that works clears it.
    alert.setProgram(argvScript());
    QVERIFY(alert.run(QStringLiteral("records-again"), QStringLiteral("1"), QStringLiteral("x")));
    QVERIFY(alert.errorString().isEmpty());
    // None set: nothing to run, nothing failed.
    alert.setProgram(QString());
    QVERIFY(alert.run(QStringLiteral("quiet-line"), QStringLiteral("1"), QStringLiteral("x")));
}

void TestAlarmDelivery::notificationReachesTheDesktop()
{
#ifndef TARVEL_DESKTOP_NOTIFICATIONS
    QSKIP("Desktop notifications go through the session bus on Linux only");
#else
    m_receiver->clear();
    DesktopNotifier notifier;
    QSignalSpy delivered(&notifier, &Notifier::delivered);
    notifier.notify(QStringLiteral("No call records"), QStringLiteral("Connect to Phone System: No record for 30 min"), true);
    notifier.notify(QStringLiteral("Records again"), QStringLiteral("ติดต่อ"), false);
    QTRY_COMPARE(m_receiver->received().size(), 2);
    const NotificationReceiver::Notification &alarm = m_receiver->received().at(0);
    QCOMPARE(alarm.appName, QStringLiteral("tarvel"));
    QCOMPARE(alarm.summary, QStringLiteral("No call records"));
    QCOMPARE(alarm.body, QStringLiteral("Connect to Phone System: No record for 30 min"));
    QCOMPARE(alarm.hints.value(QStringLiteral("urgency")).toInt(), 2);
    QCOMPARE(m_receiver->received().at(1).hints.value(QStringLiteral("urgency")).toInt(), 1);
    QCOMPARE(m_receiver->received().at(1).body, QStringLiteral("ติดต่อ"));
    QTRY_COMPARE(delivered.size(), 2);
#endif
}

void TestAlarmDelivery::missingNotificationServiceIsSaid()
{
#ifndef TARVEL_DESKTOP_NOTIFICATIONS
    QSKIP("Desktop notifications go through the session bus on Linux only");
#else
    m_receiver.reset();
    DesktopNotifier notifier;
    QSignalSpy failed(&notifier, &Notifier::failed);
    notifier.notify(QStringLiteral("No call records"), QStringLiteral("x"), true);
    QVERIFY(failed.wait());
    QVERIFY2(failed.first().first().toString().startsWith(QStringLiteral("No desktop notification: ")),
             qPrintable(failed.first().first().toString()));
    m_receiver = std::make_unique<NotificationReceiver>(m_bus->address());
    QVERIFY(m_receiver->isValid());
#endif
}

void TestAlarmDelivery::busThatNeverAnswersIsGivenUp_data()
{
    QTest::addColumn<HostileBus>("hostile");
    QTest::addColumn<QString>("said");
    QTest::newRow("accepts, never speaks") << HostileBus::Mute << QStringLiteral("did not answer within");
    QTest::newRow("stopped daemon") << HostileBus::Stopped << QStringLiteral("did not answer within");
    QTest::newRow("Notify never answered") << HostileBus::NotifyUnanswered
                                           << QStringLiteral("the notification service did not answer within");
}

void TestAlarmDelivery::busThatNeverAnswersIsGivenUp()
{
#ifndef TARVEL_DESKTOP_NOTIFICATIONS
    QSKIP("Desktop notifications go through the session bus on Linux only");
#else
    QFETCH(HostileBus, hostile);
    QFETCH(QString, said);
    MuteBusPeer mute;
    SessionBus stopped;
    QByteArray address = m_bus->address().toUtf8();
    if (hostile == HostileBus::Mute) {
        QVERIFY2(mute.isValid(), qPrintable(mute.why()));
        address = mute.address();
    } else if (hostile == HostileBus::Stopped) {
        QVERIFY2(stopped.isValid(), qPrintable(stopped.why()));
        QVERIFY(stopped.pause());
        address = stopped.address().toUtf8();
    } else {
        m_receiver->setAnswering(false);
    }
    const auto answerAgain = qScopeGuard([&] { m_receiver->setAnswering(true); });
    DesktopNotifier notifier(address);
    QSignalSpy failed(&notifier, &Notifier::failed);
    EventLoopGap gap;
    gap.start();
    notifier.notify(QStringLiteral("No call records"), QStringLiteral("Connect to Phone System: No record for 5 min"), true);
    // A second alarm while the first waits: it waits with it, and one failure says both.
    notifier.notify(QStringLiteral("Device gone"), QStringLiteral("x"), true);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), kGivenUpMs);
    const QString why = failed.first().first().toString();
    QVERIFY2(why.contains(said) && why.endsWith(QStringLiteral("given up")), qPrintable(why));
    QVERIFY2(gap.largestMs() < kFrozenMs, qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(gap.largestMs())));
    qInfo("largest gap of the event loop: %lld ms, given up after: %s", gap.largestMs(), qPrintable(why));
    if (hostile == HostileBus::NotifyUnanswered)
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 2, kGivenUpMs);
    else
        QCOMPARE(failed.size(), 1);
    // A later alarm finds the bus as mute, and says so again without a freeze.
    failed.clear();
    gap.start();
    notifier.notify(QStringLiteral("Records again"), QStringLiteral("x"), false);
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty(), kGivenUpMs);
    QVERIFY2(failed.first().first().toString().endsWith(QStringLiteral("given up")),
             qPrintable(failed.first().first().toString()));
    QVERIFY2(gap.largestMs() < kFrozenMs, qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(gap.largestMs())));
#endif
}

void TestAlarmDelivery::probeTellsABusThatAnswers()
{
#ifndef TARVEL_DESKTOP_NOTIFICATIONS
    QSKIP("The session bus is Linux's");
#else
    const SessionBusProbe::Result live = SessionBusProbe::probe(m_bus->address().toUtf8(), DesktopNotifier::kProbeTimeoutMs);
    QVERIFY2(live.answered && live.probed, qPrintable(live.why));
    MuteBusPeer mute;
    QVERIFY(mute.isValid());
    const SessionBusProbe::Result silent = SessionBusProbe::probe(mute.address(), 200);
    QVERIFY(silent.probed);
    QVERIFY(!silent.answered);
    QVERIFY2(silent.why.contains(QString::fromUtf8(mute.address())), qPrintable(silent.why));
    const SessionBusProbe::Result gone = SessionBusProbe::probe("unix:path=/nonexistent/bus", 200);
    QVERIFY(!gone.answered);
    QVERIFY2(gone.why.contains(QStringLiteral("could not be reached")), qPrintable(gone.why));
    // Another transport is not ours to judge.
    QVERIFY(!SessionBusProbe::probe("tcp:host=127.0.0.1,port=1", 200).probed);
#endif
}

void TestAlarmDelivery::monitorSendsEachAlarmOnce()
{
    CaptureMonitor monitor(1, QStringLiteral("Connect to Phone System"));
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    m_receiver->clear();
    DesktopNotifier notifier;
    monitor.setNotifier(&notifier);
#endif
    monitor.setAlarmMinutes(5);
    monitor.setAlertProgram(argvScript());
    QSignalSpy alarms(&monitor, &CaptureMonitor::alarm);
    HealthReading reading;
    reading.link = LinkPhase::Capturing;
    reading.dayFile = QStringLiteral("/c/122626.txt");
    qint64 now = 0;
    const auto tick = [&](qint64 later) {
        now += later;
        reading.monotonic = now;
        reading.wall = QDateTime(QDate(2026, 12, 26), QTime(14, 0)).addMSecs(now);
        monitor.update(reading);
    };
    tick(0);
    QCOMPARE(monitor.tone(), CaptureMonitor::Tone::Good);
    tick(5 * kMinute);
    QCOMPARE(alarms.size(), 1);
    QCOMPARE(monitor.tone(), CaptureMonitor::Tone::Alarm);
    QCOMPARE(monitor.stateText(), QStringLiteral("No record for 5 min"));
    QTRY_COMPARE(argvWritten(),
                 (QStringList { QStringLiteral("quiet-line"), QStringLiteral("1"), QStringLiteral("No record for 5 min") }));
    tick(kMinute);
    QCOMPARE(alarms.size(), 1);
    m_script.clear();
    monitor.chunk(CaptureLog::Chunk::Written, 100);
    tick(1000);
    QCOMPARE(alarms.size(), 2);
    QCOMPARE(monitor.tone(), CaptureMonitor::Tone::Good);
    QTRY_COMPARE(argvWritten().value(0), QStringLiteral("records-again"));
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    QTRY_COMPARE(m_receiver->summaries(), (QStringList { QStringLiteral("No call records"), QStringLiteral("Records again") }));
    QCOMPARE(m_receiver->received().at(0).body, QStringLiteral("Connect to Phone System: No record for 5 min"));
#endif
    // An alert command that cannot start shows in the tooltip, and the monitor goes on.
    monitor.setAlertProgram(m_script.missingProgram());
    tick(5 * kMinute);
    QCOMPARE(alarms.size(), 3);
    QVERIFY2(monitor.toolTip().contains(QStringLiteral("did not start")), qPrintable(monitor.toolTip()));
}

QTEST_GUILESS_MAIN(TestAlarmDelivery)
#include "tst_alarmdelivery.moc"
