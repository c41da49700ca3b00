// The window beside a running capture service: channel 1 leaves the port to it and becomes
// its viewer: the box shows what the service's line brings, each chunk once across a detach
// and a re-attach and a restart of the service; clicks, typed keys and the settings dialog act
// on the service, a refused setting in the window's own words; the window takes nothing over
// when the service stops. The service is the built program.
#include "frmdayfiles.h"
#include "frmtarvel.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "serviceprocess.h"
#include "servicelink.h"
#include "testfiles.h"
#include "viewerclient.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTest>

#include <memory>

namespace {
constexpr int kWaitMs = 30000; // a sanitizer build on a busy machine
const QString kOwner = QStringLiteral("The capture service has channel 1's port");
const QString kViewing = QStringLiteral("this window shows it");

// A device behind a port number that is not there, the same path for the window and the service.
QString goneDevice()
{
    return QStringLiteral("/nonexistent/tarvel-test-line");
}

QByteArray record(int i)
{
    return QByteArray("01/03 08:15 2") + QByteArray::number(i).rightJustified(2, '0') + " 0812345678 00:02:31";
}
}

class TestBesideService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openAtStartLeavesThePort();
    void windowGoneWhileAttached();
    void clickSaysWhoHasThePort();
    void boxShowsEachChunkOnce();
    void typedKeysGoOutOfThePty_data();
    void typedKeysGoOutOfThePty();
    void clicksOpenAndCloseTheServicesPort();
    void settingsDialogActsOnTheService_data();
    void settingsDialogActsOnTheService();

private:
    void startService(const QByteArray &store = {});
    // Records sent one at a time, each in the service's day file before the next.
    bool sendRecords(int from, int count);
    // The window's channel 1 shows the service.
    bool viewing();
    // Each record from 0 to count - 1 shown exactly once in channel 1's box.
    bool shownOnce(int count) const;

    WindowFixture f;
    std::unique_ptr<PtyPair> m_phone; // the service's own line
    std::unique_ptr<ServiceProcess> m_service;
    QByteArray m_captured; // what the service's day file must hold
};

void TestBesideService::init()
{
    QVERIFY(f.setUp());
    m_phone = std::make_unique<PtyPair>();
    QVERIFY(m_phone->isValid());
    m_service = std::make_unique<ServiceProcess>(QStringLiteral(TARVEL_CAPTURE), f.env->root() + QStringLiteral("/service"));
    // The window's session is the service's: it finds it there.
    qputenv("XDG_RUNTIME_DIR", m_service->runtime().toLocal8Bit());
    m_captured.clear();
}

void TestBesideService::startService(const QByteArray &store)
{
    QVERIFY(m_service->writeStore(m_phone->slavePath(), store));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
}

bool TestBesideService::sendRecords(int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (!m_phone->write(record(i)))
            return false;
        m_captured += record(i) + "\r\n";
        if (!QTest::qWaitFor([this] { return fileBytes(m_service->dayFile()) == m_captured; }, kWaitMs))
            return false;
    }
    return true;
}

bool TestBesideService::viewing()
{
    return QTest::qWaitFor([this] { return f.window->channel1().viewing() && f.channel(1).onOff()->text() == QStringLiteral("&OffCom"); },
                           kWaitMs);
}

bool TestBesideService::shownOnce(int count) const
{
    const QString text = f.channel(1).box()->text();
    for (int i = 0; i < count; ++i) {
        if (text.count(QString::fromLatin1(record(i))) != 1)
            return false;
    }
    return true;
}

void TestBesideService::cleanup()
{
    f.tearDown();
    m_service.reset();
    m_phone.reset();
    qunsetenv("XDG_RUNTIME_DIR");
}

void TestBesideService::openAtStartLeavesThePort()
{
    startService();
    f.env->setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    f.window = std::make_unique<frmTarvel>();
    f.window->Form_Load();
    f.window->clockTick();
    f.window->show();
    ChannelHandle one = f.channel(1);
    QTRY_VERIFY_WITH_TIMEOUT(one.status()->text().contains(kOwner), kWaitMs);
    QVERIFY(!one.port().PortOpen());
    QVERIFY(!one.control().retrying());
    // The service goes on capturing what its line brings.
    QVERIFY(m_phone->write("the service's record"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("the service's record\r\n"), kWaitMs);

    // Stopped: the window does not take the port over by itself.
    QCOMPARE(m_service->stop(), 0);
    QVERIFY(!one.control().retrying());
    QVERIFY(!one.port().PortOpen());
}

void TestBesideService::clickSaysWhoHasThePort()
{
    startService();
    f.newWindow();
    ChannelHandle one = f.channel(1);
    MessageBoxDriver::Answerer boxes;
    one.onOff()->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
    QVERIFY2(boxes.lastText().startsWith(kOwner), qPrintable(boxes.lastText()));
    QVERIFY(!one.port().PortOpen());
    QCOMPARE(one.onOff()->text(), QStringLiteral("&On Comport"));
}

void TestBesideService::windowGoneWhileAttached()
{
    startService();
    f.newWindow();
    QVERIFY(viewing());
    QVERIFY(sendRecords(0, 1));
    // Destroyed without a close, as a program's end may: nothing of the link outlives it.
    f.driver.reset();
    f.window.reset();
    QVERIFY(sendRecords(1, 1));
    QCOMPARE(m_service->stop(), 0);
}

void TestBesideService::boxShowsEachChunkOnce()
{
    startService();
    // Mid-stream: what the service showed before the window came, then live.
    QVERIFY(sendRecords(0, 2));
    f.newWindow();
    ChannelHandle one = f.channel(1);
    QVERIFY(viewing());
    QVERIFY(sendRecords(2, 2));
    QTRY_VERIFY_WITH_TIMEOUT(shownOnce(4), kWaitMs);
    QVERIFY(one.box()->text().startsWith(QStringLiteral("Velmora: Communication custom control")));
    QCOMPARE(one.connection()->text(), QStringLiteral("OnCom:9600,n,8,1"));
    QVERIFY(!one.port().PortOpen());
    QVERIFY(!one.mode(1)->isEnabled());
    QVERIFY(one.mode(1)->toolTip().contains(QStringLiteral("Polling has no meaning")));
    // The panel is the service's; the past days are read where it captures.
    auto *state = f.find<QLabel>("lblCaptureState");
    QTRY_VERIFY_WITH_TIMEOUT(state->text().startsWith(QStringLiteral("Capturing into")), kWaitMs);
    f.window->showDayFiles();
    auto *days = f.window->findChild<FrmDayFiles *>();
    QVERIFY(days);
    QCOMPARE(days->folder(), m_service->capture());
    days->close();

    // Let go: the window attaches again by itself and fills in what came meanwhile.
    f.window->serviceLink().client().detach();
    QVERIFY(!f.window->channel1().viewing());
    QVERIFY(sendRecords(4, 2));
    QVERIFY(viewing());
    QVERIFY(sendRecords(6, 1));
    QTRY_VERIFY_WITH_TIMEOUT(shownOnce(7), kWaitMs);
    QCOMPARE(f.window->serviceLink().client().missed(), 0u);

    // Stopped: said, nothing taken over; back: a new run, shown afresh.
    QCOMPARE(m_service->stop(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(one.status()->text().contains(QStringLiteral("The capture service stopped")), kWaitMs);
    QCOMPARE(one.onOff()->text(), QStringLiteral("&OnCom"));
    QVERIFY(one.mode(1)->isEnabled());
    QVERIFY(!one.port().PortOpen());
    QVERIFY(!one.control().retrying());
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(viewing());
    QVERIFY(sendRecords(7, 1));
    QTRY_VERIFY_WITH_TIMEOUT(one.box()->text().contains(QString::fromLatin1(record(7))), kWaitMs);
    QCOMPARE(one.box()->text().count(QString::fromLatin1(record(7))), 1);
    QCOMPARE(fileBytes(m_service->dayFile()), m_captured);
    // The window's own day file took none of it.
    QVERIFY(!fileBytes(f.dayFile()).contains(record(0)));
}

void TestBesideService::typedKeysGoOutOfThePty_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("echo off") << false;
    QTest::newRow("echo on") << true;
}

void TestBesideService::typedKeysGoOutOfThePty()
{
    QFETCH(bool, echo);
    startService(echo ? "[Properties]\nEcho=True\n" : "");
    f.newWindow();
    ChannelHandle one = f.channel(1);
    QVERIFY(viewing());
    QVERIFY2(one.status()->text().contains(kViewing), qPrintable(one.status()->text()));
    QTest::keyClicks(one.box(), QStringLiteral("ATZ"));
    QCOMPARE(m_phone->read(3, kWaitMs), QByteArray("ATZ"));
    // The box shows the keys once, as the service echoes them, or not at all.
    QVERIFY(sendRecords(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(shownOnce(1), kWaitMs);
    QCOMPARE(one.box()->text().count(QStringLiteral("ATZ")), echo ? 1 : 0);
}

void TestBesideService::clicksOpenAndCloseTheServicesPort()
{
    startService();
    f.newWindow();
    ChannelHandle one = f.channel(1);
    QVERIFY(viewing());
    one.onOff()->click();
    QTRY_COMPARE_WITH_TIMEOUT(one.onOff()->text(), QStringLiteral("&OnCom"), kWaitMs);
    QCOMPARE(one.connection()->text(), QStringLiteral("OffCom"));
    QVERIFY(m_service->waitForLog(QStringLiteral("closes the port")));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 1, kWaitMs);
    QVERIFY(!one.port().PortOpen());

    one.onOff()->click();
    QTRY_COMPARE_WITH_TIMEOUT(one.onOff()->text(), QStringLiteral("&OffCom"), kWaitMs);
    QVERIFY(m_service->waitForLog(QStringLiteral("opens the port")));
    QVERIFY(sendRecords(0, 1));
    QTRY_VERIFY_WITH_TIMEOUT(shownOnce(1), kWaitMs);
    QVERIFY(!one.port().PortOpen());
}

void TestBesideService::settingsDialogActsOnTheService_data()
{
    QTest::addColumn<int>("portNumber");
    QTest::addColumn<QString>("refusal"); // empty: stored
    QTest::newRow("stored") << 1 << QString();
    // What the window's own open port says when the number moves it onto a device that is not there.
    PtyPair line;
    QVERIFY(line.isValid());
    MSComm port;
    port.setDeviceResolver([&line](int number) { return number == 1 ? line.slavePath() : goneDevice(); });
    QVERIFY(port.setPortOpen(true));
    QVERIFY(port.setPortOpen(false));
    QVERIFY(port.setCommPort(2));
    QVERIFY(!port.setPortOpen(true));
    QTest::newRow("refused") << 2 << port.errorString();
}

void TestBesideService::settingsDialogActsOnTheService()
{
    QFETCH(int, portNumber);
    QFETCH(QString, refusal);
    QVERIFY(writeFile(m_service->store(), "[Ports]\nCom1=" + m_phone->slavePath().toUtf8() + "\nCom2=" + goneDevice().toUtf8()
                                              + "\n[Capture]\nFolder=" + m_service->capture().toUtf8() + "\n"));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    f.newWindow();
    ChannelHandle one = f.channel(1);
    QVERIFY(viewing());
    const QByteArray windowStore = fileBytes(f.env->storeFile());
    const QByteArray serviceStore = fileBytes(m_service->store());
    MessageBoxDriver::Answerer boxes;
    one.settings()->click();
    // Closed by its OK, the dialog deletes itself.
    const QPointer<QWidget> dialog = f.window->findChild<QWidget *>(QStringLiteral("frmProperties"));
    QVERIFY(dialog);
    auto *speed = dialog->findChild<QComboBox *>(QStringLiteral("cboSpeed"));
    speed->setCurrentIndex(speed->findText(QStringLiteral("19200")));
    dialog->findChild<QComboBox *>(QStringLiteral("cboPort"))->setCurrentIndex(portNumber - 1);
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    if (refusal.isEmpty()) {
        QTRY_COMPARE_WITH_TIMEOUT(one.connection()->text(), QStringLiteral("OnCom:19200,n,8,1"), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), kWaitMs);
        QVERIFY(fileBytes(m_service->store()).contains("19200,n,8,1"));
        QCOMPARE(boxes.count(), 0);
        QVERIFY(sendRecords(0, 1));
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
        QCOMPARE(boxes.lastText(), refusal);
        QCOMPARE(boxes.boxes().constLast().icon, QMessageBox::Warning);
        QVERIFY(dialog->isVisible());
        QCOMPARE(fileBytes(m_service->store()), serviceStore);
        // Nothing a viewer asks stops the capture: the service's port stays open on its own number.
        QCOMPARE(one.connection()->text(), QStringLiteral("OnCom:9600,n,8,1"));
        dialog->close();
        QVERIFY(sendRecords(0, 1));
    }
    // The window's own store and port are not the service's.
    QCOMPARE(fileBytes(f.env->storeFile()), windowStore);
    QCOMPARE(f.window->MSComm1.Settings(), QStringLiteral("9600,n,8,1"));
}

QTEST_MAIN(TestBesideService)
#include "tst_besideservice.moc"
