// Left alone for months: a restart opens each channel's own port, flagged channels
// open by themselves once the window shows and keep trying while their device is
// missing, and a settings store that cannot be read is said once. Through the real
// window, its dialogs, pseudo-terminals and a real store.
#include "channelcontrol.h"
#include "frmproperties.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowdriver.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "silenthost.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {
// What a port says when it cannot open a device, worded by the port itself.
QString openFailure(const QString &device)
{
    MSComm probe;
    probe.setDeviceResolver([device](int) { return device; });
    return probe.setPortOpen(true) ? QString() : probe.errorString();
}

const QString kStatus = QStringLiteral("Status Com : ");
}

class TestUnattended : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void restartKeepsEachChannelsPort();
    void openAtStart_data();
    void openAtStart();
    void noOpenAtStartAfterAStoppedStart();
    void openAtStartKeepsTrying_data();
    void openAtStartKeepsTrying();
    void openAtStartOnADeviceTheOtherHolds();
    void openAtStartOnASilentHost();
    void recordWaitingAtStartIsFiledUnderToday();
    void clickBeforeTheFirstTickDecides();
    void unreadableStore_data();
    void unreadableStore();

private:
    // Loads the window on the store as it is (no port moved by hand), ticks it and shows it.
    frmTarvel &startWindow();
    // Confirms a channel's dialog with the given port number and open-at-start flag.
    void confirmDialog(int channel, int portNumber, bool openAtStart);
    template <typename T>
    T *find(const char *name) const { return f.find<T>(name); }

    WindowFixture f;
};

using W = WindowDriver;

void TestUnattended::init()
{
    QVERIFY(f.setUp());
}

void TestUnattended::cleanup()
{
    f.tearDown();
}

frmTarvel &TestUnattended::startWindow()
{
    f.window = std::make_unique<frmTarvel>();
    f.window->Form_Load();
    f.window->clockTick();
    f.window->show();
    f.driver = std::make_unique<WindowDriver>(*f.window);
    return *f.window;
}

void TestUnattended::confirmDialog(int channel, int portNumber, bool openAtStart)
{
    f.driver->click(channel == 1 ? "cmdSetProp" : "cmdSetProp2");
    auto *dialog = find<FrmProperties>(channel == 1 ? "frmProperties" : "frmProperties2");
    QVERIFY(dialog);
    dialog->findChild<QComboBox *>(QStringLiteral("cboPort"))->setCurrentIndex(portNumber - 1);
    auto *check = dialog->findChild<QCheckBox *>(QStringLiteral("chkOpenAtStart"));
    QVERIFY(check);
    QCOMPARE(check->text(), QStringLiteral("Open this port when the program starts"));
    QVERIFY(!check->isChecked()); // absent from the store: off
    check->setChecked(openAtStart);
    MessageBoxDriver::Answerer boxes;
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    QVERIFY(!dialog->isVisible());
}

void TestUnattended::restartKeepsEachChannelsPort()
{
    startWindow();
    confirmDialog(1, 1, false);
    if (QTest::currentTestFailed())
        return;
    confirmDialog(2, 2, false);
    if (QTest::currentTestFailed())
        return;
    f.closeWindow();
    // The shared record keeps what the last dialog saved, as it always has.
    QCOMPARE(SettingsStore().read(QStringLiteral("Properties"), QStringLiteral("CommPort")), QStringLiteral("2"));

    frmTarvel &w = startWindow();
    QCOMPARE(w.MSComm1.CommPort(), 1);
    QCOMPARE(w.MSComm2.CommPort(), 2);
    const QString day = f.dayFile();
    QVERIFY(QFileInfo::exists(day));
    MessageBoxDriver::Answerer boxes;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            f.driver->clickAndRun("cmdOnOffPort2", {
                W::act([&] {
                    QVERIFY(f.pty1->write("call record"));
                    QVERIFY(f.pty2->write("printer line"));
                }),
                W::waitFor("both shown", [&] {
                    return find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("call record"))
                        && find<TerminalBox>("txtRXTX2")->text().endsWith(QStringLiteral("printer line"));
                }),
            });
        }),
    });
    // The phone system's record is in the call log, the printer's is not.
    QCOMPARE(fileBytes(day), QByteArray("call record\r\n"));
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestUnattended::openAtStart_data()
{
    QTest::addColumn<bool>("channel1");
    QTest::addColumn<bool>("channel2");
    QTest::newRow("both channels") << true << true;
    QTest::newRow("channel 2 only") << false << true;
    QTest::newRow("neither") << false << false;
}

void TestUnattended::openAtStart()
{
    QFETCH(bool, channel1);
    QFETCH(bool, channel2);
    // Each channel's own record, as its dialog saves it.
    for (int channel : { 1, 2 }) {
        const QString section = QStringLiteral("Channel%1/").arg(channel);
        f.env->setValue(section + QStringLiteral("CommPort"), QString::number(channel));
        f.env->setValue(section + QStringLiteral("OpenAtStart"),
                        (channel == 1 ? channel1 : channel2) ? QStringLiteral("True") : QStringLiteral("False"));
    }
    f.window = std::make_unique<frmTarvel>();
    frmTarvel &w = *f.window;
    w.Form_Load();
    w.clockTick();
    // Nothing opens before the window is shown.
    bool marker = false;
    QTimer::singleShot(0, &w, [&] { marker = true; });
    QTRY_VERIFY(marker);
    QVERIFY(!w.MSComm1.PortOpen() && !w.MSComm2.PortOpen());

    const QString day = f.dayFile();
    MessageBoxDriver::Answerer boxes;
    w.show();
    f.driver = std::make_unique<WindowDriver>(w);
    marker = false;
    QTimer::singleShot(0, &w, [&] { marker = true; }); // runs after the opens posted at the show
    f.driver->run({
        W::waitFor("the opens at start", [&] { return marker; }, [&] {
            QCOMPARE(w.channel1().PortIsOpen, channel1);
            QCOMPARE(w.channel2().PortIsOpen, channel2);
            QCOMPARE(w.MSComm1.PortOpen(), channel1);
            QCOMPARE(w.MSComm2.PortOpen(), channel2);
            QCOMPARE(find<QPushButton>("cmdOnOffPort")->text(), channel1 ? QStringLiteral("&OffCom") : QStringLiteral("&On Comport"));
            QCOMPARE(find<QPushButton>("cmdOnOffPort2")->text(), channel2 ? QStringLiteral("&OffCom") : QStringLiteral("&On Comport"));
            if (channel1)
                QVERIFY(f.pty1->write("call"));
            if (channel2)
                QVERIFY(f.pty2->write("page"));
        }),
        W::waitFor("shown", [&] {
            return (!channel1 || find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("call")))
                && (!channel2 || find<TerminalBox>("txtRXTX2")->text().endsWith(QStringLiteral("page")));
        }, [&] {
            QCOMPARE(fileBytes(day), channel1 ? QByteArray("call\r\n") : QByteArray());
            if (channel2)
                QVERIFY(find<TerminalBox>("txtRXTX2")->text().contains(QStringLiteral("Com Port : 2")));
        }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestUnattended::noOpenAtStartAfterAStoppedStart()
{
    // Channel 1's own record holds a speed the port refuses: the start-up stops there.
    f.env->setValue(QStringLiteral("Channel1/Settings"), QStringLiteral("fast"));
    f.env->setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    f.env->setValue(QStringLiteral("Channel2/OpenAtStart"), QStringLiteral("True"));
    MessageBoxDriver::Answerer boxes;
    frmTarvel &w = startWindow();
    QCOMPARE(boxes.count(), 1);
    bool marker = false;
    QTimer::singleShot(0, &w, [&] { marker = true; });
    QTRY_VERIFY(marker);
    QVERIFY(!w.MSComm1.PortOpen() && !w.MSComm2.PortOpen());
    QVERIFY(!w.channel1().retrying() && !w.channel2().retrying());
    QCOMPARE(boxes.count(), 1);
}

void TestUnattended::openAtStartOnASilentHost()
{
    // Channel 1's phone system is gone from the LAN (its SYNs dropped); channel 2's
    // printer is there. Both open at start: the connect waits in the background, so
    // channel 2 is served meanwhile, and the failure goes to the status line.
    SilentHost host;
    QVERIFY(host.isValid());
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(host.port());
    f.env->mapPort(1, QStringLiteral("tcp://") + endpoint);
    for (const char *section : { "Channel1", "Channel2" }) {
        f.env->setValue(QLatin1String(section) + QStringLiteral("/CommPort"), QLatin1String(section).right(1));
        f.env->setValue(QLatin1String(section) + QStringLiteral("/OpenAtStart"), QStringLiteral("True"));
    }
    MessageBoxDriver::Answerer boxes;
    frmTarvel &w = startWindow();
    f.driver->run({
        W::waitFor("channel 1 connecting, channel 2 open", [&] {
            return find<QLabel>("lblStatus")->text() == kStatus + QStringLiteral("Connecting to %1\u2026").arg(endpoint)
                && w.channel2().PortIsOpen;
        },
                   [&] {
                       QVERIFY(w.MSComm1.opening());
                       QVERIFY(f.pty2->write("printer line"));
                   }),
        W::waitFor("channel 2 served while channel 1 connects",
                   [&] { return find<TerminalBox>("txtRXTX2")->text().endsWith(QStringLiteral("printer line")); },
                   [&] { QVERIFY(w.MSComm1.opening()); }),
        W::waitFor("the failure on the status line", [&] {
            return find<QLabel>("lblStatus")->text()
                == kStatus + QStringLiteral("Cannot connect to %1: Connection timed out").arg(endpoint);
        },
                   [&] {
                       QVERIFY(w.channel1().retrying());
                       QVERIFY(!w.channel1().PortIsOpen);
                       QVERIFY(!QApplication::overrideCursor()); // nobody clicked
                   }),
        // The retry connects in the background again.
        W::waitFor("tried again", [&] { return w.MSComm1.opening(); }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    w.close();
    QVERIFY(!w.MSComm1.opening());
    QVERIFY(!w.channel1().retrying());
}

void TestUnattended::recordWaitingAtStartIsFiledUnderToday()
{
    f.env->setValue(QStringLiteral("Channel1/CommPort"), QStringLiteral("1"));
    f.env->setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    // A phone system sends what it buffered as soon as the line comes back.
    QVERIFY(f.pty1->write("held record"));
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 0, 0));
    f.window = std::make_unique<frmTarvel>([now] { return now; });
    frmTarvel &w = *f.window;
    MessageBoxDriver::Answerer boxes;
    w.Form_Load();
    w.show(); // the clock's first tick is the timer's, a second from now
    f.driver = std::make_unique<WindowDriver>(w);
    f.driver->run({
        W::waitFor("the record shown", [&] { return find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("held record")); },
                   [&] {
                       QCOMPARE(find<QLineEdit>("txtfilename")->text(), QStringLiteral("030426"));
                       QCOMPARE(fileBytes(w.captureLog().pathFor(QStringLiteral("030426"))), QByteArray("held record\r\n"));
                       QVERIFY(!QFileInfo::exists(w.captureLog().fallbackPath()));
                   }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestUnattended::clickBeforeTheFirstTickDecides()
{
    f.env->setValue(QStringLiteral("Channel1/CommPort"), QStringLiteral("1"));
    f.env->setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    f.window = std::make_unique<frmTarvel>();
    frmTarvel &w = *f.window;
    w.Form_Load();
    w.show();
    f.driver = std::make_unique<WindowDriver>(w);
    // Opened and closed again by hand before the clock has named the day file.
    bool beforeTheTick = false;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            beforeTheTick = find<QLineEdit>("txtfilename")->text().isEmpty();
            QVERIFY(w.MSComm1.PortOpen());
            f.driver->click("cmdOnOffPort");
        }),
    });
    QVERIFY(!w.MSComm1.PortOpen());
    if (!beforeTheTick)
        QSKIP("the clock ticked before the click (a slow machine)");
    // The clock's first tick, and what it posts, leave the port as the click left it.
    QTRY_VERIFY(!find<QLineEdit>("txtfilename")->text().isEmpty());
    bool marker = false;
    QTimer::singleShot(0, &w, [&] { marker = true; });
    QTRY_VERIFY(marker);
    QVERIFY(!w.MSComm1.PortOpen());
    QVERIFY(!w.channel1().PortIsOpen);
    QCOMPARE(find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OnCom"));
}

void TestUnattended::openAtStartKeepsTrying_data()
{
    QTest::addColumn<QString>("until"); // what ends the retries
    QTest::newRow("the device appears") << QStringLiteral("device");
    QTest::newRow("the user clicks") << QStringLiteral("click");
    QTest::newRow("the window closes") << QStringLiteral("close");
}

void TestUnattended::openAtStartKeepsTrying()
{
    QFETCH(QString, until);
    // An adapter not plugged in yet: its by-id name is missing until it is.
    const QString device = f.env->root() + QStringLiteral("/ttyPhone");
    f.env->mapPort(1, device);
    f.env->setValue(QStringLiteral("Channel1/CommPort"), QStringLiteral("1"));
    f.env->setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    const QString failure = openFailure(device);
    QVERIFY(!failure.isEmpty());

    MessageBoxDriver::Answerer boxes;
    frmTarvel &w = startWindow();
    const QString day = f.dayFile();
    QTRY_COMPARE(find<QLabel>("lblStatus")->text(), kStatus + failure);
    QVERIFY(boxes.texts().isEmpty()); // nobody may be there to answer one
    QVERIFY(w.channel1().retrying());
    QVERIFY(!w.channel1().PortIsOpen);
    QCOMPARE(find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&On Comport"));

    if (until == QLatin1String("close")) {
        w.close();
        QVERIFY(!w.channel1().retrying());
        return;
    }
    if (until == QLatin1String("click")) {
        // The click does what a click does: the failure comes in a box, and the
        // retries stop.
        f.driver->click("cmdOnOffPort");
        QCOMPARE(boxes.texts(), QStringList { failure });
        QVERIFY(!w.channel1().retrying());
        QVERIFY(!w.channel1().PortIsOpen);
        return;
    }
    QVERIFY(QFile::link(f.pty1->slavePath(), device));
    f.driver->run({
        W::waitFor("opened by a retry", [&] { return w.channel1().PortIsOpen; }, [&] {
            QVERIFY(w.MSComm1.PortOpen());
            QVERIFY(!w.channel1().retrying());
            QCOMPARE(find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OffCom"));
            QVERIFY(f.pty1->write("first call"));
        }),
        W::waitFor("captured", [&] { return fileBytes(day) == "first call\r\n"; }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

// Both channels set to open one device at start: the second says who holds it on
// its status line, with no box nobody may answer, and keeps trying.
void TestUnattended::openAtStartOnADeviceTheOtherHolds()
{
    for (int channel : { 1, 2 }) {
        const QString section = QStringLiteral("Channel%1/").arg(channel);
        f.env->setValue(section + QStringLiteral("CommPort"), QStringLiteral("1"));
        f.env->setValue(section + QStringLiteral("OpenAtStart"), QStringLiteral("True"));
    }
    MessageBoxDriver::Answerer boxes;
    frmTarvel &w = startWindow();
    const QString held = QStringLiteral("Com1 (%1) is already open in Connect to Phone System")
                             .arg(QFileInfo(f.pty1->slavePath()).canonicalFilePath());
    f.driver->run({
        W::waitFor("channel 2 told", [&] { return find<QLabel>("lblStatus2")->text() == kStatus + held; }, [&] {
            QVERIFY(w.MSComm1.PortOpen());
            QVERIFY(!w.MSComm2.PortOpen());
            QVERIFY(w.channel2().retrying());
            QVERIFY(f.pty1->write("call"));
        }),
        W::waitFor("channel 1 still receives", [&] {
            return find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("call"));
        }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestUnattended::unreadableStore_data()
{
    QTest::addColumn<QString>("store"); // what stands where the store's file belongs
    QTest::addColumn<bool>("said");
    QTest::newRow("a folder") << QStringLiteral("folder") << true;
    QTest::newRow("no read permission") << QStringLiteral("unreadable") << true;
    QTest::newRow("an empty file") << QStringLiteral("empty") << false;
    QTest::newRow("nothing") << QStringLiteral("missing") << false;
}

void TestUnattended::unreadableStore()
{
    QFETCH(QString, store);
    QFETCH(bool, said);
    const QString file = f.env->storeFile();
    QVERIFY(QFile::remove(file));
    if (store == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(file));
    } else if (store != QLatin1String("missing")) {
        QVERIFY(f.env->writeStoreFile(QByteArray()));
    }
    if (store == QLatin1String("unreadable")) {
        QVERIFY(QFile::setPermissions(file, QFileDevice::WriteOwner));
        QFile probe(file);
        if (probe.open(QIODevice::ReadOnly))
            QSKIP("permissions do not stop reads for this user (root)");
    }
    MessageBoxDriver::Answerer boxes;
    frmTarvel &w = startWindow();
    if (said) {
        QCOMPARE(boxes.count(), 1);
        QVERIFY2(boxes.lastText().contains(QDir::toNativeSeparators(file)), qPrintable(boxes.lastText()));
        QCOMPARE(boxes.boxes().first().icon, QMessageBox::Warning);
    } else {
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    }
    // The start goes on with the defaults.
    QCOMPARE(w.MSComm1.CommPort(), 1);
    QCOMPARE(w.MSComm1.Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(find<TerminalBox>("txtRXTX2")->text(), QStringLiteral("Mode Event-driven\r\n"));
    w.close();
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QDir(file).removeRecursively();
}

QTEST_MAIN(TestUnattended)
#include "tst_unattended.moc"
