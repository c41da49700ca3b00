// Where alarms go: the alert command, run without a shell, and desktop
// notifications over a real session bus to a notification service of the test's own.
#include "alertcommand.h"
#include "argvscript.h"
#include "capturemonitor.h"
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
#include "desktopnotifier.h"
#include "notificationreceiver.h"
#include "sessionbus.h"
#endif

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
constexpr qint64 kMinute = 60 * 1000; // milliseconds
}

class TestAlarmDelivery : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void alertCommandGetsTheEventAsItIs_data();
    void alertCommandGetsTheEventAsItIs();
    void alertCommandThatCannotStart_data();
    void alertCommandThatCannotStart();
    void notificationReachesTheDesktop();
    void missingNotificationServiceIsSaid();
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
    reading.clickedOpen = reading.portOpen = true;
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
