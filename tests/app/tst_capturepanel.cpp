// The capture panel, the quiet-line alarm and where alarms go, on the real window:
// pseudo-terminals as ports, a real day file, a session bus of the test's own
// with a notification service of its own, and a clock the test moves on by
// minutes at once.
#include "capturepanel.h"
#include "frmproperties.h"
#include "dayfiletally.h"
#include "frmtarvel.h"
#include "tonecolors.h"
#include "trayicon.h"
#include "windowfixture.h"

#include "argvscript.h"
#include "eventloopgap.h"
#include "messageboxdriver.h"
#include "mutebuspeer.h"
#include "notificationreceiver.h"
#include "ptypair.h"
#include "sessionbus.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <memory>

#include <sys/stat.h>

using W = WindowDriver;

namespace {
constexpr qint64 kMinute = 60 * 1000; // milliseconds
const QString kClosedByCancel = QStringLiteral("Port closed: the next click on OffCom resets the channel");
constexpr int kFrozenMs = 1000;   // milliseconds: a window still this long has frozen

enum class HostileBus { Mute, Stopped, NotifyUnanswered };
// What befalls the day file after a record was captured into it.
enum class Then { Nothing, CutShort, Replaced, Midnight };

// Records as a capture before this run left them: each chunk and its line break.
QByteArray records(int count)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += "20" + QByteArray::number(i) + " 0812345678\r\n\r\n";
    return out;
}
}
Q_DECLARE_METATYPE(HostileBus)
Q_DECLARE_METATYPE(Then)

class TestCapturePanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    // First: the first use of the session bus in the process is the one that used to hang.
    void alarmOnABusThatNeverAnswers_data();
    void alarmOnABusThatNeverAnswers();
    void panelFitsTheFreeSpace();
    void capturingCountsAndLastRecord();
    void countsWhatTheDayFileHolds_data();
    void countsWhatTheDayFileHolds();
    void dayFileThatIsANamedPipe();
    void pollingIsShownNotCaptured();
    void cancelAtThePromptSaysThePortIsClosed();
    void deviceGoneAlarmsAfterTheMinutes();
    void holdingThenDropping();
    void quietLineAlarmsOnceAndClearsOnce();
    void missingAlertCommandLeavesCaptureAlone();
    void alarmSettingInChannelOnesDialog();
    void trayFollowsTheStateAndItsMenuWorks();

private:
    frmTarvel &newWindow();
    // Moves both clocks on and runs the window's tick.
    void later(qint64 milliseconds);
    QString stateText() const { return label("lblCaptureState")->text(); }
    QLabel *label(const char *name) const { return f.find<QLabel>(name); }
    // A label's text with the blanks that keep its phrases whole read as blanks.
    QString shown(const char *name) const { return label(name)->text().replace(QChar::Nbsp, QLatin1Char(' ')); }
    QString dayFile() const { return dayFileOf("122226"); }
    // Known before the window is: the folder the fixture gives the capture.
    QString dayFileOf(const char *stamp) const
    {
        return f.env->root() + QStringLiteral("/c/") + QLatin1String(stamp) + QStringLiteral(".txt");
    }
    QString countsShown() const { return shown("lblCaptureCounts"); }
    static QString counts(qint64 records, qint64 bytes)
    {
        return QStringLiteral("Today: %1 record%2, %3 bytes").arg(records).arg(records == 1 ? "" : "s").arg(bytes);
    }
    bool received(const QByteArray &bytes) const { return fileBytes(dayFile()).endsWith(bytes + "\r\n"); }
    QColor stateColor() const { return label("lblCaptureState")->palette().color(QPalette::WindowText); }
    // With TARVEL_SHOTS naming a folder (scripts/screenshots.sh), the right-hand
    // column of the window as it is now goes there as panel-<name>.png.
    void shoot(const char *name) const;
    // The part of a widget (all of it when empty) as <file>.png.
    static void shootWidget(QWidget *widget, const char *file, QRect part = {});

    std::unique_ptr<SessionBus> m_bus;
    std::unique_ptr<NotificationReceiver> m_receiver;
    ArgvScript m_script;
    QDateTime m_now;
    qint64 m_monotonic = 0; // milliseconds
    WindowFixture f;
};

void TestCapturePanel::initTestCase()
{
    QVERIFY(m_script.isValid());
    m_bus = std::make_unique<SessionBus>();
    QVERIFY2(m_bus->isValid(), qPrintable(m_bus->why()));
    m_bus->useForThisProcess();
    m_receiver = std::make_unique<NotificationReceiver>(m_bus->address());
    QVERIFY2(m_receiver->isValid(), qPrintable(m_receiver->why()));
}

void TestCapturePanel::cleanupTestCase()
{
    m_receiver.reset();
    m_bus.reset();
}

void TestCapturePanel::init()
{
    m_now = QDateTime(QDate(2026, 12, 22), QTime(14, 0, 0));
    // Far past whatever the window's own clock said before it is handed this one.
    m_monotonic = 1000 * kMinute;
    m_receiver->clear();
    m_script.clear();
    QVERIFY(f.setUp());
}

void TestCapturePanel::cleanup()
{
    f.tearDown();
}

frmTarvel &TestCapturePanel::newWindow()
{
    frmTarvel &w = f.newWindow([this] { return m_now; });
    w.setMonotonicClock([this] { return m_monotonic; });
    w.clockTick();
    return w;
}

void TestCapturePanel::later(qint64 milliseconds)
{
    m_monotonic += milliseconds;
    m_now = m_now.addMSecs(milliseconds);
    f.window->clockTick();
}

void TestCapturePanel::shoot(const char *name) const
{
    constexpr int kMargin = 6; // pixels
    const QRect column = f.find<QWidget>("Label1")->geometry().united(f.find<QWidget>("fraCapture")->geometry());
    shootWidget(f.window.get(), qPrintable(QStringLiteral("panel-") + QLatin1String(name)),
                column.adjusted(-kMargin, -kMargin, kMargin, kMargin));
}

void TestCapturePanel::shootWidget(QWidget *widget, const char *file, QRect part)
{
    const QString folder = qEnvironmentVariable("TARVEL_SHOTS");
    if (folder.isEmpty())
        return;
    const QString path = folder + QLatin1Char('/') + QLatin1String(file) + QStringLiteral(".png");
    QVERIFY2(widget->grab(part.isEmpty() ? QRect(QPoint(), widget->size()) : part).save(path), qPrintable(path));
}

void TestCapturePanel::alarmOnABusThatNeverAnswers_data()
{
    QTest::addColumn<HostileBus>("hostile");
    QTest::newRow("accepts, never speaks") << HostileBus::Mute;
    QTest::newRow("stopped daemon") << HostileBus::Stopped;
    QTest::newRow("Notify never answered") << HostileBus::NotifyUnanswered;
}

void TestCapturePanel::alarmOnABusThatNeverAnswers()
{
    QFETCH(HostileBus, hostile);
    MuteBusPeer mute;
    SessionBus stopped;
    const QByteArray ours = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto restore = qScopeGuard([&] {
        qputenv("DBUS_SESSION_BUS_ADDRESS", ours);
        m_receiver->setAnswering(true);
    });
    if (hostile == HostileBus::Mute) {
        QVERIFY2(mute.isValid(), qPrintable(mute.why()));
        qputenv("DBUS_SESSION_BUS_ADDRESS", mute.address());
    } else if (hostile == HostileBus::Stopped) {
        QVERIFY2(stopped.isValid(), qPrintable(stopped.why()));
        QVERIFY(stopped.pause());
        stopped.useForThisProcess();
    } else {
        m_receiver->setAnswering(false);
    }
    f.env->setValue(QStringLiteral("Channel1/AlarmMinutes"), QStringLiteral("5"));
    f.env->setValue(QStringLiteral("Alarm/Command"), m_script.program());
    newWindow();
    EventLoopGap gap;
    const auto tip = [&] { return f.find<QWidget>("fraCapture")->toolTip(); };
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            later(1000);
            gap.start();
            later(5 * kMinute);
            QCOMPARE(stateText(), QStringLiteral("No record for 5 min"));
        }),
        W::waitFor("the alarm's command", [&] { return !m_script.written().isEmpty(); }, [&] {
            QCOMPARE(m_script.written().value(0), QStringLiteral("quiet-line"));
            QVERIFY(f.pty1->write("205 still captured"));
        }),
        W::waitFor("the record", [&] { return received("205 still captured"); }),
        W::waitFor("the bus given up", [&] { return tip().contains(QStringLiteral("given up")); }, [&] {
            QVERIFY2(tip().contains(QStringLiteral("No desktop notification: ")), qPrintable(tip()));
            QVERIFY2(gap.largestMs() < kFrozenMs,
                     qPrintable(QStringLiteral("the window stood still for %1 ms").arg(gap.largestMs())));
            qInfo("largest gap of the window's event loop: %lld ms", gap.largestMs());
        }),
    });
}

void TestCapturePanel::panelFitsTheFreeSpace()
{
    frmTarvel &w = newWindow();
    const QWidget *panel = f.find<QWidget>("fraCapture");
    QVERIFY(panel);
    QVERIFY(w.rect().contains(panel->geometry()));
    QCOMPARE(panel->geometry().left(), f.find<QWidget>("Command1")->geometry().left());
    QVERIFY(panel->geometry().top() > f.find<QWidget>("Command1")->geometry().bottom());
    // It covers none of the window's own controls.
    const auto children = w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (const QWidget *child : children) {
        if (child != panel && child->isVisible())
            QVERIFY2(!child->geometry().intersects(panel->geometry()), qPrintable(child->objectName()));
    }
    QCOMPARE(w.dayFilesButton(), f.find<QPushButton>("cmdDayFiles"));
    QCOMPARE(w.dayFilesButton()->text(), QStringLiteral("Day files…"));
    // It opens the day files, once however often it is clicked.
    f.driver->click("cmdDayFiles");
    QWidget *days = w.findChild<QWidget *>(QStringLiteral("frmDayFiles"));
    QVERIFY(days);
    QTRY_VERIFY(days->isVisible());
    f.driver->click("cmdDayFiles");
    QCOMPARE(w.findChildren<QWidget *>(QStringLiteral("frmDayFiles")).size(), 1);
    days->close();
}

void TestCapturePanel::capturingCountsAndLastRecord()
{
    frmTarvel &w = newWindow();
    QCOMPARE(stateText(), QStringLiteral("Port closed"));
    QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Off));
    QCOMPARE(shown("lblLastRecord"), QStringLiteral("No record yet"));
    shoot("closed");
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Capturing into 122226.txt"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Good));
            QVERIFY(f.pty1->write("201 0812345678 00:02:11\r\n"));
        }),
        W::waitFor("the record captured", [&] { return received("201 0812345678 00:02:11\r\n"); }, [&] {
            later(1000);
            // What the day file holds, its line breaks included, counted off the window's thread.
            QTRY_COMPARE(shown("lblCaptureCounts"), QStringLiteral("Today: 1 record, 27 bytes"));
            QCOMPARE(shown("lblLastRecord"), QStringLiteral("Last record 14:00, just now"));
            later(3 * kMinute);
            QCOMPARE(shown("lblLastRecord"), QStringLiteral("Last record 14:00, 3 min ago"));
            // Lines break between phrases only, and the counts follow the state's text without a gap.
            for (const char *name : { "lblCaptureCounts", "lblLastRecord" }) {
                const QString text = label(name)->text();
                QVERIFY2(text.count(QLatin1Char(' ')) == text.count(QStringLiteral(", ")), qPrintable(text));
            }
            QLabel *state = label("lblCaptureState");
            const int textBottom = state->y() + state->heightForWidth(state->width());
            QVERIFY(label("lblCaptureCounts")->y() >= textBottom);
            QVERIFY2(label("lblCaptureCounts")->y() - textBottom < state->fontMetrics().height(),
                     qPrintable(QStringLiteral("%1 px under the state").arg(label("lblCaptureCounts")->y() - textBottom)));
            QVERIFY(label("lblLastRecord")->y() >= label("lblCaptureCounts")->geometry().bottom());
            shoot("capturing");
            // The test button's five lines are in the day file, as the Day files window counts
            // them; they are no record of the phone system, so this run's count leaves them out.
            f.driver->click("Command1");
            QVERIFY(f.pty1->write("202"));
        }),
        W::waitFor("the second record", [&] { return received("202"); }, [&] {
            later(1000);
            QTRY_COMPARE(shown("lblCaptureCounts"), QStringLiteral("Today: 7 records, 92 bytes"));
            QCOMPARE(shown("lblLastRecord"), QStringLiteral("Last record 14:03, just now"));
            const QString tip = f.find<QWidget>("fraCapture")->toolTip();
            QVERIFY2(tip.contains(dayFile()), qPrintable(tip));
            QVERIFY2(tip.contains(QStringLiteral("Captured today by this run: 2 records, 28 bytes")), qPrintable(tip));
        }),
    });
    QVERIFY(w.channel1().PortIsOpen);
}

void TestCapturePanel::countsWhatTheDayFileHolds_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<Then>("then");
    QTest::addColumn<QByteArray>("after"); // the file as the step leaves it; null: the day check makes it
    QTest::newRow("nine records there before the start") << records(9) << Then::Nothing << QByteArray();
    QTest::newRow("an empty day file") << QByteArray("") << Then::Nothing << QByteArray();
    QTest::newRow("cut short") << records(9) << Then::CutShort << records(2);
    // Longer than before: only its start tells it from the file grown.
    QTest::newRow("replaced by a longer file")
        << records(3) << Then::Replaced << QByteArray("301 long distance 0812345678 00:10:00\r\n\r\n").repeated(4);
    QTest::newRow("midnight, a new day file") << records(9) << Then::Midnight << QByteArray();
    QTest::newRow("midnight, the new day's file already there") << records(9) << Then::Midnight << records(3);
}

void TestCapturePanel::countsWhatTheDayFileHolds()
{
    QFETCH(QByteArray, before);
    QFETCH(Then, then);
    QFETCH(QByteArray, after);
    QVERIFY(QDir().mkpath(QFileInfo(dayFile()).path()));
    QVERIFY(writeFile(dayFile(), before));
    const qint64 beforeRecords = before.count("\r\n\r\n");
    newWindow();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            later(1000);
            QTRY_COMPARE(countsShown(), counts(beforeRecords, before.size()));
            QVERIFY(f.pty1->write("205 captured"));
        }),
        W::waitFor("the record", [&] { return received("205 captured"); }, [&] {
            later(1000);
            QTRY_COMPARE(countsShown(), counts(beforeRecords + 1, before.size() + 14));
            const QString tip = f.find<QWidget>("fraCapture")->toolTip();
            QVERIFY2(tip.contains(QStringLiteral("Captured today by this run: 1 record, 12 bytes")), qPrintable(tip));
            QString now = dayFile();
            switch (then) {
            case Then::Nothing:
                return;
            case Then::CutShort:
                QVERIFY(QFile::resize(now, after.size()));
                break;
            case Then::Replaced:
                QVERIFY(QFile::remove(now));
                QVERIFY(writeFile(now, after));
                break;
            case Then::Midnight:
                now = dayFileOf("122326");
                if (!after.isNull())
                    QVERIFY(writeFile(now, after));
                later(10 * 60 * kMinute); // 00:00 on the next day
                QCOMPARE(f.fileNameBox()->text(), QStringLiteral("122326"));
                break;
            }
            // Nothing captured since: the file is looked at again within the tally's idle look.
            later(DayFileTally::kIdleLookMs);
            QTRY_COMPARE(countsShown(), counts(after.count("\r\n\r\n"), after.size()));
            QCOMPARE(fileBytes(now), after.isNull() ? QByteArray("") : after);
        }),
    });
}

// The capture refuses a named pipe under the day file's name: the panel says so, and
// counts what this run captured, saying why in its tooltip.
void TestCapturePanel::dayFileThatIsANamedPipe()
{
    QVERIFY(QDir().mkpath(QFileInfo(dayFile()).path()));
    QCOMPARE(::mkfifo(QFile::encodeName(dayFile()).constData(), 0644), 0);
    newWindow();
    const QString why = QStringLiteral("122226.txt is not a regular file but a named pipe");
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("206 piped")); }),
        W::waitFor("the record in the fallback file", [&] { return fileBytes(dayFileOf("test2")) == "206 piped\r\n"; },
                   [&] {
                       later(1000);
                       QCOMPARE(stateText(), QStringLiteral("Capturing into test2.txt: ") + why);
                       QTRY_VERIFY2(f.find<QWidget>("fraCapture")->toolTip().contains(
                                        QStringLiteral("Counts of this run only: ") + why),
                                    qPrintable(f.find<QWidget>("fraCapture")->toolTip()));
                       QCOMPARE(countsShown(), counts(1, 9));
                   }),
    });
}

void TestCapturePanel::pollingIsShownNotCaptured()
{
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            f.channel(1).mode(1)->click();
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Shown but not captured (polling mode)"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Notice));
            shoot("polling");
            f.channel(1).mode(0)->click();
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Capturing into 122226.txt"));
        }),
    });
    QCOMPARE(w.channel1().PortMode, qint16(0));
}

void TestCapturePanel::cancelAtThePromptSaysThePortIsClosed()
{
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            QTimer::singleShot(0, this, [] { QVERIFY(MessageBoxDriver::press(QMessageBox::Cancel)); });
            w.MSComm1.raiseEvent(MSComm::ErFrame);
        }),
        W::waitFor("port closed by Cancel", [&] { return !w.MSComm1.PortOpen(); }, [&] {
            later(1000);
            QCOMPARE(f.channel(1).status()->text(), QStringLiteral("Status Com : ") + kClosedByCancel);
            QCOMPARE(stateText(), QStringLiteral("Port closed by Cancel: the next click on OffCom resets the channel"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Warning));
            shoot("cancelled");
            shootWidget(f.window.get(), "window-cancelled");
            // The captions stay as they were.
            QCOMPARE(f.channel(1).onOff()->text(), QStringLiteral("&OffCom"));
            QCOMPARE(f.channel(1).connection()->text(), QStringLiteral("OnCom:9600,n,8,1"));
            // The next click resets the channel, as it says.
            f.driver->click("cmdOnOffPort");
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Port closed"));
        }),
    });
}

void TestCapturePanel::deviceGoneAlarmsAfterTheMinutes()
{
    const QString link = f.env->root() + QStringLiteral("/ttyPhone");
    QVERIFY(QFile::link(f.pty1->slavePath(), link));
    f.env->mapPort(1, link);
    f.env->setValue(QStringLiteral("Channel1/AlarmMinutes"), QStringLiteral("10"));
    f.env->setValue(QStringLiteral("Alarm/Command"), m_script.program());
    frmTarvel &w = newWindow();
    QSignalSpy alarms(&w.captureMonitor(), &CaptureMonitor::alarm);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { f.pty1->closeMaster(); }),
        // Nobody answers the removal prompt: the panel says it all the same.
        W::waitFor("the removal", [&] { return w.MSComm1.deviceRemoved(); }, [&] {
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Device gone, retrying"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Warning));
            shoot("device-gone");
            later(9 * kMinute);
            QCOMPARE(alarms.size(), 0);
            later(kMinute);
            QCOMPARE(alarms.size(), 1);
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Alarm));
            later(30 * kMinute);
            QCOMPARE(alarms.size(), 1);
        }),
        W::waitFor("the notification", [&] { return m_receiver->received().size() == 1; }, [&] {
            QCOMPARE(m_receiver->received().first().summary, QStringLiteral("Device gone"));
            QCOMPARE(m_receiver->received().first().body,
                     QStringLiteral("Connect to Phone System: %1 gone for 10 min").arg(link));
        }),
        W::waitFor("the alert command", [&] { return !m_script.written().isEmpty(); }, [&] {
            QCOMPARE(m_script.written(), (QStringList { QStringLiteral("device-gone"), QStringLiteral("1"),
                                                        QStringLiteral("%1 gone for 10 min").arg(link) }));
            QVERIFY(MessageBoxDriver::press(QMessageBox::Cancel));
        }),
    });
}

void TestCapturePanel::holdingThenDropping()
{
    f.env->setValue(QStringLiteral("Channel1/AlarmMinutes"), QStringLiteral("30"));
    frmTarvel &w = newWindow();
    QVERIFY(QFile::remove(dayFile()));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    // Room for the first record and its bookkeeping, not for the second.
    w.captureLog().setHeldCap(16);
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("one")); }),
        W::waitFor("held", [&] { return w.captureLog().pendingBytes() == 5; }, [&] {
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Holding 5 bytes: Cannot write 122226.txt: No space left on device"));
            // The tooltip has the whole path.
            QVERIFY2(f.find<QWidget>("fraCapture")->toolTip().contains(QDir::toNativeSeparators(dayFile())),
                     qPrintable(f.find<QWidget>("fraCapture")->toolTip()));
            // Why it holds, said once.
            QCOMPARE(f.find<QWidget>("fraCapture")->toolTip().count(QStringLiteral("Held: ")), 1);
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Alarm));
            shoot("holding");
            QVERIFY(f.pty1->write("more than the cap"));
        }),
        W::waitFor("dropped", [&] { return w.captureLog().droppedBytes() > 0; }, [&] {
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("19 bytes dropped: Cannot write 122226.txt: No space left on device"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Alarm));
            shoot("dropped");
            // Room again: the held chunk goes out at the tick and the alarm clears.
            QVERIFY(QFile::remove(dayFile()));
            QVERIFY(writeFile(dayFile(), {}));
            later(1000);
            QCOMPARE(fileBytes(dayFile()), QByteArray("one\r\n"));
            QCOMPARE(stateText(), QStringLiteral("Capturing into 122226.txt"));
        }),
        W::waitFor("three notifications", [&] { return m_receiver->received().size() == 3; }, [&] {
            QCOMPARE(m_receiver->summaries(), (QStringList { QStringLiteral("Capture is holding bytes"),
                                                             QStringLiteral("Capture is dropping bytes"),
                                                             QStringLiteral("Capture writes again") }));
            QCOMPARE(m_receiver->received().at(0).hints.value(QStringLiteral("urgency")).toInt(), 2);
            QCOMPARE(m_receiver->received().at(2).hints.value(QStringLiteral("urgency")).toInt(), 1);
        }),
    });
}

void TestCapturePanel::quietLineAlarmsOnceAndClearsOnce()
{
    f.env->setValue(QStringLiteral("Channel1/AlarmMinutes"), QStringLiteral("5"));
    f.env->setValue(QStringLiteral("Alarm/Command"), m_script.program());
    frmTarvel &w = newWindow();
    QSignalSpy alarms(&w.captureMonitor(), &CaptureMonitor::alarm);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            later(1000);
            later(4 * kMinute);
            QCOMPARE(alarms.size(), 0);
            later(kMinute);
            QCOMPARE(alarms.size(), 1);
            QCOMPARE(stateText(), QStringLiteral("No record for 5 min"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Alarm));
            shoot("quiet");
            // The tooltip begins with what the panel says, not with a capture that looks fine.
            const QStringList tip = f.find<QWidget>("fraCapture")->toolTip().split(QLatin1Char('\n'));
            QCOMPARE(tip.value(0), QStringLiteral("No record for 5 min"));
            QCOMPARE(tip.value(1), QStringLiteral("Capturing into 122226.txt"));
            later(kMinute);
            later(60 * kMinute);
            QCOMPARE(alarms.size(), 1);
        }),
        W::waitFor("the alarm's notification", [&] { return m_receiver->received().size() == 1; }),
        W::waitFor("the alarm's command", [&] { return !m_script.written().isEmpty(); }, [&] {
            QCOMPARE(m_receiver->received().first().summary, QStringLiteral("No call records"));
            QCOMPARE(m_receiver->received().first().body, QStringLiteral("Connect to Phone System: No record for 5 min"));
            QCOMPARE(m_script.written(), (QStringList { QStringLiteral("quiet-line"), QStringLiteral("1"),
                                                        QStringLiteral("No record for 5 min") }));
            m_script.clear();
            QVERIFY(f.pty1->write("203 back"));
        }),
        W::waitFor("the record", [&] { return received("203 back"); }, [&] {
            later(1000);
            QCOMPARE(alarms.size(), 2);
            QCOMPARE(stateText(), QStringLiteral("Capturing into 122226.txt"));
            QCOMPARE(stateColor(), ToneColors::of(CaptureMonitor::Tone::Good));
            later(1000);
            QCOMPARE(alarms.size(), 2);
        }),
        W::waitFor("records again", [&] { return m_receiver->received().size() == 2 && !m_script.written().isEmpty(); }, [&] {
            QCOMPARE(m_receiver->received().at(1).summary, QStringLiteral("Records again"));
            QCOMPARE(m_script.written().value(0), QStringLiteral("records-again"));
        }),
    });
}

void TestCapturePanel::missingAlertCommandLeavesCaptureAlone()
{
    f.env->setValue(QStringLiteral("Channel1/AlarmMinutes"), QStringLiteral("1"));
    f.env->setValue(QStringLiteral("Alarm/Command"), m_script.missingProgram());
    newWindow();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            later(1000);
            later(kMinute);
            const QString tip = f.find<QWidget>("fraCapture")->toolTip();
            QVERIFY2(tip.contains(QStringLiteral("The alert command %1 did not start").arg(m_script.missingProgram())),
                     qPrintable(tip));
            QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
            QVERIFY(f.pty1->write("204 captured"));
        }),
        W::waitFor("the record", [&] { return received("204 captured"); }, [&] {
            later(1000);
            QCOMPARE(stateText(), QStringLiteral("Capturing into 122226.txt"));
            QTRY_COMPARE(shown("lblCaptureCounts"), QStringLiteral("Today: 1 record, 14 bytes"));
        }),
    });
    QCOMPARE(fileBytes(dayFile()), QByteArray("204 captured\r\n"));
}

void TestCapturePanel::alarmSettingInChannelOnesDialog()
{
    f.env->setValue(QStringLiteral("Channel1/AlarmMinutes"), QStringLiteral("soon"));
    // Never opened here: a device name as a site has one, for the dialog's screenshot.
    f.env->mapPort(1, QStringLiteral("/dev/ttyUSB0"));
    frmTarvel &w = newWindow();
    // A value that is no number of minutes is said, and counts as off.
    QCOMPARE(w.captureMonitor().alarmMinutes(), 0);
    QVERIFY2(f.find<QWidget>("fraCapture")->toolTip().contains(QStringLiteral("\"soon\" is not a number of minutes")),
             qPrintable(f.find<QWidget>("fraCapture")->toolTip()));
    f.driver->click("cmdSetProp");
    auto *dialog = w.findChild<FrmProperties *>(QStringLiteral("frmProperties"));
    QVERIFY(dialog);
    auto *minutes = dialog->findChild<QSpinBox *>(QStringLiteral("spnAlarmMinutes"));
    QVERIFY(minutes);
    QCOMPARE(minutes->value(), 0);
    QCOMPARE(dialog->findChild<QLabel *>(QStringLiteral("lblAlarmMinutes"))->text(),
             QStringLiteral("minutes without a record (0 = off)"));
    minutes->setValue(45);
    shootWidget(dialog, "dialog-alarm");
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(w.captureMonitor().alarmMinutes(), 45);
    later(1000);
    QVERIFY(f.find<QWidget>("fraCapture")->toolTip().contains(QStringLiteral("Alarm after 45 min without a record")));
    QTRY_VERIFY(!w.findChild<FrmProperties *>(QStringLiteral("frmProperties")));
    // Kept for the next run.
    f.closeWindow();
    frmTarvel &again = newWindow();
    QCOMPARE(again.captureMonitor().alarmMinutes(), 45);
    // Channel 2 captures nothing and has no alarm.
    f.driver->click("cmdSetProp2");
    auto *dialog2 = again.findChild<FrmProperties *>(QStringLiteral("frmProperties2"));
    QVERIFY(dialog2);
    QVERIFY(!dialog2->findChild<QSpinBox *>(QStringLiteral("spnAlarmMinutes")));
    dialog2->close();
}

void TestCapturePanel::trayFollowsTheStateAndItsMenuWorks()
{
    frmTarvel &w = newWindow();
    // Made by hand: the offscreen platform has no tray, so the window made none.
    QCOMPARE(w.trayIcon(), nullptr);
    TrayIcon tray(w, w.captureLog().folder());
    const auto colourOf = [](const QIcon &icon) {
        return icon.pixmap(32, 32).toImage().pixelColor(16, 16);
    };
    tray.showState(w.captureMonitor());
    QCOMPARE(colourOf(tray.icon().icon()), ToneColors::of(CaptureMonitor::Tone::Off));
    QCOMPARE(tray.icon().toolTip(), QStringLiteral("tarvel: Port closed"));
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            later(1000);
            tray.showState(w.captureMonitor());
            QCOMPARE(colourOf(tray.icon().icon()), ToneColors::of(CaptureMonitor::Tone::Good));
            QCOMPARE(tray.icon().toolTip(), QStringLiteral("tarvel: Capturing into 122226.txt"));
        }),
    });
    QStringList entries;
    QList<QAction *> actions;
    for (QAction *action : tray.menu().actions()) {
        if (!action->isSeparator()) {
            entries.append(action->text());
            actions.append(action);
        }
    }
    QCOMPARE(entries, (QStringList { QStringLiteral("&Show window"), QStringLiteral("&Open capture folder"),
                                     QStringLiteral("&Quit") }));
    w.hide();
    actions.at(0)->trigger();
    QVERIFY(w.isVisible());
    // Quit is what closing the window does: the capture is finished and the ports close.
    actions.at(2)->trigger();
    QVERIFY(!w.isVisible());
    QVERIFY(!w.MSComm1.PortOpen());
}

QTEST_MAIN(TestCapturePanel)
#include "tst_capturepanel.moc"
