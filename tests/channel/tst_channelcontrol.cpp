// One channel's controller on a real pseudo-terminal, with its own controls and a
// real capture folder but no main window: open and close, a received chunk's way
// to the box, the status line and the day file, port events, transmit, and the
// unattended open that tries again.
#include "appendfilter.h"
#include "capturelog.h"
#include "channelcontrol.h"
#include "linkstate.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "terminalbox.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
const QString kStamp = QStringLiteral("122226");

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The controls and collaborators of one channel, as the window would give them.
struct ChannelRig
{
    explicit ChannelRig(const QString &device, CaptureLog *capture)
        : m_device(device)
    {
        port.setDeviceResolver([this](int) { return m_device; });
        members.port = &port;
        members.box = new TerminalBox(&panel);
        members.onOffButton = new QPushButton(QStringLiteral("&On Comport"), &panel);
        members.settingsButton = new QPushButton(&panel);
        members.frame = new QGroupBox(QStringLiteral("Channel"), &panel);
        members.connectionLabel = new QLabel(&panel);
        members.statusLine = new QLabel(&panel);
        members.clock = new QLabel(&panel);
        members.statusTimer = new QTimer(&panel);
        members.modeOptions[0] = new QRadioButton(&panel);
        members.modeOptions[1] = new QRadioButton(&panel);
        members.modeFilter = &filter;
        members.dataFilter = &filter;
        members.capture = capture;
        control = std::make_unique<ChannelControl>(members, link, mod);
    }
    void setDevice(const QString &device) { m_device = device; }
    QString status() const { return members.statusLine->text(); }

    QString m_device;
    QWidget panel;
    MSComm port;
    AppendFilter filter;
    LinkState link;
    ModTarvel mod;
    ChannelMembers members;
    std::unique_ptr<ChannelControl> control;
};
}

class tst_ChannelControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void openAndClose();
    void receivedChunk_data();
    void receivedChunk();
    void portEvents();
    void keyPressSends();
    void unattendedOpenTriesAgain();

private:
    QString dayFile() const { return m_folder + QLatin1Char('/') + kStamp + QStringLiteral(".txt"); }
    QString fallbackFile() const { return m_folder + QStringLiteral("/test2.txt"); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty;
    QString m_folder;
    std::unique_ptr<CaptureLog> m_capture;
};

void tst_ChannelControl::init()
{
    m_env = std::make_unique<TestEnvironment>();
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_env->isValid());
    QVERIFY(m_pty->isValid());
    m_folder = m_env->root() + QStringLiteral("/c");
    m_capture = std::make_unique<CaptureLog>(m_folder);
    m_capture->setFileName(kStamp);
    QVERIFY(m_capture->ensureDayFile(kStamp));
}

void tst_ChannelControl::cleanup()
{
    m_capture.reset();
    m_pty.reset();
    m_env.reset();
}

void tst_ChannelControl::openAndClose()
{
    ChannelRig rig(m_pty->slavePath(), m_capture.get());
    rig.link.StopPolling = true;
    QVERIFY(rig.members.connectionLabel->toolTip().contains(m_pty->slavePath()));

    // No polling loop is set: the click returns at once.
    rig.control->openClose();
    QVERIFY(rig.control->PortIsOpen);
    QVERIFY(rig.port.PortOpen());
    QVERIFY(!rig.link.StopPolling);
    QCOMPARE(rig.members.onOffButton->text(), QStringLiteral("&OffCom"));
    QCOMPARE(rig.members.connectionLabel->text(), QStringLiteral("OnCom:9600,n,8,1"));
    QVERIFY2(rig.members.box->text().startsWith(QStringLiteral("Velmora: Communication custom control ( MSComm ) ")),
             qPrintable(rig.members.box->text()));
    QVERIFY(rig.members.box->text().contains(QStringLiteral("Mode Event-driven")));
    QCOMPARE(rig.port.RThreshold(), 1);

    rig.control->openClose();
    QVERIFY(!rig.control->PortIsOpen);
    QVERIFY(!rig.port.PortOpen());
    QVERIFY(rig.link.StopPolling);
    QCOMPARE(rig.members.onOffButton->text(), QStringLiteral("&OnCom"));
    QCOMPARE(rig.members.connectionLabel->text(), QStringLiteral("OffCom"));
    QCOMPARE(rig.status(), QStringLiteral("Status Com : "));
}

void tst_ChannelControl::receivedChunk_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("captures");   // the channel has a capture (channel 1)
    QTest::addColumn<QString>("file");    // where the record lands; empty when nowhere
    QTest::addColumn<bool>("statusSaid"); // the status line says " Receive "
    QTest::addColumn<int>("boxes");       // failure boxes shown
    QTest::newRow("day file") << "day file" << true << "122226.txt" << true << 0;
    QTest::newRow("day file missing: fallback") << "missing" << true << "test2.txt" << false << 0;
    QTest::newRow("no capture (channel 2)") << "day file" << false << QString() << true << 0;
    QTest::newRow("disk full: held, said once") << "full" << true << QString() << false << 1;
}

void tst_ChannelControl::receivedChunk()
{
    QFETCH(QString, setting);
    QFETCH(bool, captures);
    QFETCH(QString, file);
    QFETCH(bool, statusSaid);
    QFETCH(int, boxes);
    if (setting == QLatin1String("full")) {
        if (!QFileInfo::exists(QStringLiteral("/dev/full")))
            QSKIP("needs /dev/full");
        QVERIFY(QFile::remove(dayFile()));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    } else if (setting == QLatin1String("missing")) {
        QVERIFY(QFile::remove(dayFile()));
    }
    MessageBoxDriver::Answerer answerer;
    ChannelRig rig(m_pty->slavePath(), captures ? m_capture.get() : nullptr);
    rig.control->openClose();
    QVERIFY(rig.port.PortOpen());
    rig.members.statusLine->setText(QStringLiteral("before"));

    QVERIFY(m_pty->write("call 1"));
    QTRY_VERIFY(rig.members.box->text().endsWith(QStringLiteral("call 1")));
    QCOMPARE(rig.link.EventText, QStringLiteral(" Receive "));
    QCOMPARE(rig.status(), statusSaid ? QStringLiteral("Status Com : ") + QStringLiteral(" Receive ") : QStringLiteral("before"));
    if (!file.isEmpty())
        QCOMPARE(contents(m_folder + QLatin1Char('/') + file), QByteArray("call 1\r\n"));
    if (!captures)
        QCOMPARE(contents(dayFile()), QByteArray());
    if (setting == QLatin1String("full")) {
        QTRY_COMPARE(answerer.count(), 1);
        QVERIFY2(answerer.lastText().contains(QStringLiteral("No space left on device")), qPrintable(answerer.lastText()));
        QCOMPARE(m_capture->pendingChunks(), 1);
        // The same fault again brings no second box.
        QVERIFY(m_pty->write("call 2"));
        QTRY_COMPARE(m_capture->pendingChunks(), 2);
        // A box would be posted from the notification: let it come if it would.
        QCoreApplication::processEvents();
    }
    QCOMPARE(answerer.count(), boxes);
    rig.link.StopPolling = true;
}

void tst_ChannelControl::portEvents()
{
    MessageBoxDriver::Answerer answerer(QMessageBox::Ok);
    ChannelRig rig(m_pty->slavePath(), nullptr);
    rig.control->openClose();
    QVERIFY(rig.port.PortOpen());

    rig.port.raiseEvent(MSComm::EvCTS);
    QCOMPARE(rig.status(), QStringLiteral("Status Com : Change in CTS Detected"));
    QCOMPARE(rig.link.EventText, QStringLiteral("Change in CTS Detected"));
    QCOMPARE(answerer.count(), 0);

    // An error: the status line and a prompt, answered OK, which leaves the port open.
    rig.port.raiseEvent(MSComm::ErFrame);
    QCOMPARE(rig.status(), QStringLiteral("Status Com : Framing Error"));
    QCOMPARE(answerer.count(), 1);
    QCOMPARE(answerer.boxes().constLast().text, QStringLiteral("Framing Error"));
    QCOMPARE(rig.control->beeps(), 1);
    QVERIFY(rig.port.PortOpen());
    QVERIFY(!rig.control->errorPrompt());
    rig.link.StopPolling = true;
}

void tst_ChannelControl::keyPressSends()
{
    ChannelRig rig(m_pty->slavePath(), nullptr);
    quint16 key = 'A';
    rig.control->keyPress(key);
    QCOMPARE(key, quint16('A')); // closed: nothing sent, the key is the box's own
    rig.control->openClose();
    key = 'A';
    rig.control->keyPress(key);
    QCOMPARE(m_pty->read(1), QByteArray("A"));
    QCOMPARE(key, quint16(0)); // echo off: the box does not show it
    rig.mod.EchoOn = true;
    key = 'B';
    rig.control->keyPress(key);
    QCOMPARE(m_pty->read(1), QByteArray("B"));
    QCOMPARE(key, quint16('B'));
    rig.link.StopPolling = true;
}

void tst_ChannelControl::unattendedOpenTriesAgain()
{
    const QString missing = m_env->root() + QStringLiteral("/no-such-tty");
    ChannelRig rig(missing, nullptr);
    MessageBoxDriver::Answerer answerer;
    rig.control->openUnattended();
    // Nobody at the desk: no box, the status line says it and the open is tried again.
    QVERIFY(!rig.control->PortIsOpen);
    QVERIFY(rig.control->retrying());
    QVERIFY2(rig.status().startsWith(QStringLiteral("Status Com : ")) && rig.status().contains(missing),
             qPrintable(rig.status()));
    QCOMPARE(answerer.count(), 0);

    rig.setDevice(m_pty->slavePath());
    QTRY_VERIFY_WITH_TIMEOUT(rig.control->PortIsOpen, 5000);
    QVERIFY(!rig.control->retrying());
    QCOMPARE(answerer.count(), 0);

    // A click ends retries for good.
    rig.control->openClose();
    rig.setDevice(missing);
    rig.control->openUnattended();
    QVERIFY(rig.control->retrying());
    rig.control->stopRetries();
    QVERIFY(!rig.control->retrying());
    rig.link.StopPolling = true;
}

QTEST_MAIN(tst_ChannelControl)
#include "tst_channelcontrol.moc"
