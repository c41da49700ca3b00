// The window beside a running capture service: channel 1 leaves the port to it, said
// plainly on its status line at open at start and in a box at a click, and takes nothing
// over when the service stops. The service is the built program.
#include "frmtarvel.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "serviceprocess.h"
#include "testfiles.h"

#include <QTest>

#include <memory>

namespace {
constexpr int kWaitMs = 30000; // a sanitizer build on a busy machine
const QString kOwner = QStringLiteral("The capture service has channel 1's port");
}

class TestBesideService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openAtStartLeavesThePort();
    void clickSaysWhoHasThePort();

private:
    WindowFixture f;
    std::unique_ptr<PtyPair> m_phone; // the service's own line
    std::unique_ptr<ServiceProcess> m_service;
};

void TestBesideService::init()
{
    QVERIFY(f.setUp());
    m_phone = std::make_unique<PtyPair>();
    QVERIFY(m_phone->isValid());
    m_service = std::make_unique<ServiceProcess>(QStringLiteral(TARVEL_CAPTURE), f.env->root() + QStringLiteral("/service"));
    QVERIFY(m_service->writeStore(m_phone->slavePath()));
    // The window's session is the service's: it finds it there.
    qputenv("XDG_RUNTIME_DIR", m_service->runtime().toLocal8Bit());
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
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
    f.newWindow();
    ChannelHandle one = f.channel(1);
    MessageBoxDriver::Answerer boxes;
    one.onOff()->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.count(), 1, kWaitMs);
    QVERIFY2(boxes.lastText().startsWith(kOwner), qPrintable(boxes.lastText()));
    QVERIFY(!one.port().PortOpen());
    QCOMPARE(one.onOff()->text(), QStringLiteral("&On Comport"));
}

QTEST_MAIN(TestBesideService)
#include "tst_besideservice.moc"
