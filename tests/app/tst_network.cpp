// Channel 1 on a serial device server through the real window: ser2net bridges a
// pseudo-terminal to a raw TCP accepter and a telnet(rfc2217) one on 127.0.0.1, the
// test plays the phone system on the pty's far end. Display, capture, status line,
// dialogs and reconnect must work as they do on a cable.
#include "frmproperties.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowdriver.h"
#include "windowfixture.h"

#include "floodingpeer.h"
#include "loopbackclient.h"
#include "eventloopgap.h"
#include "messageboxdriver.h"
#include "ptypair.h"
#include "ser2netpeer.h"
#include "silenthost.h"
#include "testfiles.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <memory>
#include <vector>
#include <termios.h>

namespace {
// The two ways to a device server: its raw TCP accepter and its RFC 2217 one.
void addTransportRows()
{
    QTest::addColumn<bool>("rfc2217");
    QTest::newRow("raw TCP") << false;
    QTest::newRow("RFC 2217") << true;
}

// True once the far end has closed the socket on us.
bool closedOnUs(QTcpSocket &socket)
{
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
}
}

class TestNetwork : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void recordsAndKeysPassUnchanged_data();
    void recordsAndKeysPassUnchanged();
    void settingsChosenInTheDialogReachTheLine();
    void deviceServerRestarts_data();
    void deviceServerRestarts();
    void phoneSystemInSendMode();
    void aHolderNeverCostsARecord();
    void aFloodOnChannel2NeverDelaysChannel1();
    void aClickOnASilentHostWaitsWithTheWindowWorking_data();
    void aClickOnASilentHostWaitsWithTheWindowWorking();

private:
    frmTarvel &openOn(bool rfc2217);
    QLabel *status() { return f.find<QLabel>("lblStatus"); }

    WindowFixture f;
    std::unique_ptr<Ser2netPeer> m_server;
    QString m_address;
};

using W = WindowDriver;

void TestNetwork::init()
{
    QVERIFY(f.setUp());
    m_server = std::make_unique<Ser2netPeer>(f.pty1->slavePath());
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
}

void TestNetwork::cleanup()
{
    f.closeWindow();
    m_server.reset();
    f.tearDown();
}

frmTarvel &TestNetwork::openOn(bool rfc2217)
{
    m_address = rfc2217 ? m_server->rfc2217Address() : m_server->rawAddress();
    f.env->mapPort(1, m_address);
    return f.newWindow();
}

void TestNetwork::recordsAndKeysPassUnchanged_data()
{
    addTransportRows();
}

void TestNetwork::recordsAndKeysPassUnchanged()
{
    QFETCH(bool, rfc2217);
    frmTarvel &w = openOn(rfc2217);
    const QString day = f.dayFile();
    // Every byte value, then call records; no CR LF pair in what is sent, so every
    // CR LF in the day file is a record end the capture added.
    QByteArray sent = everyByteValue();
    for (int call = 1; call <= 20; ++call)
        sent += QByteArray("12/24 10:") + QByteArray::number(10 + call) + " 201 0812345678 00:01:" +
            QByteArray::number(10 + call) + "\n";
    sent += "<<END>>";
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok); // a box here would be a fault
    f.driver->clickAndRun("cmdOnOffPort", {
        W::waitFor("connected", [&] { return w.MSComm1.PortOpen() && m_server->hasDeviceOpen(); }, [&] { QVERIFY(f.pty1->write(sent)); }),
        W::waitFor("records shown", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("<<END>>")); }),
        W::waitFor("records captured", [&] { return withoutRecordBreaks(fileBytes(day)) == sent; }, [&] {
            QVERIFY(fileBytes(day).endsWith("\r\n"));
            f.channel(1).box()->setFocus();
            QTest::keyClicks(f.channel(1).box(), QStringLiteral("ATDT"));
            QTest::keyClick(f.channel(1).box(), Qt::Key_Return);
            QCOMPARE(f.pty1->read(5), QByteArray("ATDT\r"));
        }),
        W::waitFor("send status", [&] { return status()->text() == QStringLiteral("Status Com :  Send "); }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    QCOMPARE(f.find<QLabel>("lblOncom")->text(), QStringLiteral("OnCom:9600,n,8,1"));
}

void TestNetwork::settingsChosenInTheDialogReachTheLine()
{
    frmTarvel &w = openOn(true);
    QVERIFY(w.MSComm1.setSettings(QStringLiteral("2400,n,8,1")));
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::waitFor("speed set at open", [&] { return f.pty1->speed() == B2400; }, [&] {
            f.driver->click("cmdSetProp");
            auto *dialog = f.window->findChild<FrmProperties *>(QStringLiteral("frmProperties"));
            QVERIFY(dialog);
            // The chooser shows the address the port number names.
            QCOMPARE(dialog->chosenDevice(), m_address);
            dialog->findChild<QComboBox *>(QStringLiteral("cboSpeed"))->setCurrentText(QStringLiteral("19200"));
            dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        }),
        W::waitFor("speed changed while open", [&] { return f.pty1->speed() == B19200; }, [&] {
            QCOMPARE(f.find<QLabel>("lblOncom")->text(), QStringLiteral("OnCom:19200,n,8,1"));
            QVERIFY(w.MSComm1.PortOpen());
            QVERIFY(f.pty1->write("after the change"));
        }),
        W::waitFor("data still flows", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("after the change")); }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestNetwork::deviceServerRestarts_data()
{
    addTransportRows();
}

void TestNetwork::deviceServerRestarts()
{
    QFETCH(bool, rfc2217);
    frmTarvel &w = openOn(rfc2217);
    const QString day = f.dayFile();
    // The prefix and the device, then what the connection said.
    const QString removed = QStringLiteral("Device Removed: %1: Connection closed by the peer").arg(m_address);
    // The user answers OK: wait for the device server.
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::waitFor("connected", [&] { return w.MSComm1.PortOpen() && m_server->hasDeviceOpen(); }, [&] { QVERIFY(f.pty1->write("before")); }),
        W::waitFor("delivered", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("before")); },
                   [&] { m_server->stop(); }),
        W::waitFor("removal", [&] { return boxes.texts().contains(removed); }, [&] {
            QVERIFY(!w.MSComm1.PortOpen());
            QVERIFY(w.channel1().PortIsOpen);
            QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
        }),
        W::waitFor("reconnected", [&] {
            return status()->text() == QStringLiteral("Status Com : Device Reconnected") && m_server->hasDeviceOpen();
        },
                   [&] {
                       QVERIFY(w.MSComm1.PortOpen());
                       QVERIFY(f.pty1->write("after"));
                   }),
        W::waitFor("received after the reconnect", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("after")); }),
        W::waitFor("both captured", [&] { return withoutRecordBreaks(fileBytes(day)) == "beforeafter"; }),
    });
    QCOMPARE(boxes.texts(), QStringList{ removed });
}

void TestNetwork::phoneSystemInSendMode()
{
    const quint16 number = Ser2netPeer::freePort();
    m_address = QStringLiteral("tcp-listen://127.0.0.1:%1?from=127.0.0.1").arg(number);
    f.env->mapPort(1, m_address);
    frmTarvel &w = f.newWindow();
    const QString day = f.dayFile();
    std::unique_ptr<QTcpSocket> pbx;
    std::unique_ptr<QTcpSocket> stranger;
    std::unique_ptr<QTcpSocket> second;
    QString pbxEnd;
    QString secondEnd;
    QString strangerEnd;
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok); // a box here would be a fault
    f.driver->clickAndRun("cmdOnOffPort", {
        W::waitFor("listening", [&] { return w.MSComm1.PortOpen(); }, [&] {
            pbx = connectFrom(QStringLiteral("127.0.0.1"), number);
            QVERIFY(pbx);
            pbxEnd = QStringLiteral("127.0.0.1:%1").arg(pbx->localPort());
            pbx->write("0001 201 00:01:10\n");
        }),
        W::waitFor("first record", [&] { return fileBytes(day) == "0001 201 00:01:10\n\r\n"; }, [&] {
            // Another address is refused before anything of its is read.
            stranger = connectFrom(QStringLiteral("127.0.0.2"), number);
            QVERIFY(stranger);
            strangerEnd = QStringLiteral("127.0.0.2:%1").arg(stranger->localPort());
            stranger->write("forged\n");
        }),
        W::waitFor("stranger refused", [&] { return stranger->state() == QAbstractSocket::UnconnectedState; }, [&] {
            // Said on screen: whom it was, how many were turned away, who is connected.
            QTRY_COMPARE(status()->text(),
                         QStringLiteral("Status Com : Refused %1 (1 refused); connected: %2 (1 of 8)").arg(strangerEnd, pbxEnd));
            const QString tip = f.find<QLabel>("lblOncom")->toolTip();
            QVERIFY2(tip.contains(QStringLiteral("Connected: %1 (1 of 8)").arg(pbxEnd)), qPrintable(tip));
            QVERIFY2(tip.contains(QStringLiteral("Callers refused: 1 (the last %1)").arg(strangerEnd)), qPrintable(tip));
            // A second caller from the phone system's address while the first holds on.
            second = connectFrom(QStringLiteral("127.0.0.1"), number);
            QVERIFY(second);
            secondEnd = QStringLiteral("127.0.0.1:%1").arg(second->localPort());
            second->write("second line\n");
        }),
        W::waitFor("second caller served", [&] { return fileBytes(day).endsWith("second line\n\r\n"); }, [&] {
            const QString tip = f.find<QLabel>("lblOncom")->toolTip();
            QVERIFY2(tip.contains(QStringLiteral("Connected: %1 (2 of 8)").arg(secondEnd)), qPrintable(tip));
            // Both hang up after their records; the phone system calls again for the next.
            second->disconnectFromHost();
            pbx->disconnectFromHost();
        }),
        W::waitFor("hung up", [&] { return pbx->state() == QAbstractSocket::UnconnectedState
                                        && second->state() == QAbstractSocket::UnconnectedState; }, [&] {
            pbx = connectFrom(QStringLiteral("127.0.0.1"), number);
            QVERIFY(pbx);
            pbx->write("0002 202 00:02:20\n");
        }),
        W::waitFor("second record", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("0002 202 00:02:20")); },
                   [&] {
                       QTRY_COMPARE(fileBytes(day), QByteArray("0001 201 00:01:10\n\r\nsecond line\n\r\n0002 202 00:02:20\n\r\n"));
                       QVERIFY(w.MSComm1.PortOpen());
                   }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    QVERIFY(!f.channel(1).box()->text().contains(QStringLiteral("forged")));
}

void TestNetwork::aHolderNeverCostsARecord()
{
    // A caller holds the listener, connected and silent, at the stored idle limit;
    // the phone system connects once per record. Each record reaches the day file
    // as a chunk of its own; only a full house refuses, and says so.
    constexpr int kRecords = 15;
    constexpr int kMost = 8;
    const quint16 number = Ser2netPeer::freePort();
    m_address = QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number);
    f.env->mapPort(1, m_address);
    frmTarvel &w = f.newWindow();
    const QString day = f.dayFile();
    std::vector<std::unique_ptr<QTcpSocket>> holders;
    QByteArray expected;
    std::unique_ptr<QTcpSocket> extra;
    QString refusal;
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok); // a box here would be a fault
    f.driver->clickAndRun("cmdOnOffPort", {
        W::waitFor("listening", [&] { return w.MSComm1.PortOpen(); }, [&] {
            holders.push_back(connectFrom(QStringLiteral("127.0.0.1"), number));
            QVERIFY(holders.back());
            QTRY_COMPARE(w.MSComm1.callers().connected, 1);
            for (int call = 1; call <= kRecords; ++call) {
                auto caller = connectFrom(QStringLiteral("127.0.0.1"), number);
                QVERIFY(caller);
                const QByteArray record = "12/24 10:" + QByteArray::number(10 + call) + " 201 0812345678 00:01:10\n";
                caller->write(record);
                caller->waitForBytesWritten(3000);
                caller->disconnectFromHost();
                expected += record + "\r\n";
                QTRY_COMPARE(caller->state(), QAbstractSocket::UnconnectedState);
            }
        }),
        W::waitFor("every record captured", [&] { return fileBytes(day) == expected; }, [&] {
            QCOMPARE(w.MSComm1.callers().refused, 0);
            // The house fills up; the next caller is refused with the count.
            while (int(holders.size()) < kMost) {
                holders.push_back(connectFrom(QStringLiteral("127.0.0.1"), number));
                QVERIFY(holders.back());
            }
            QTRY_COMPARE(w.MSComm1.callers().connected, kMost);
            extra = connectFrom(QStringLiteral("127.0.0.1"), number);
            QVERIFY(extra);
            refusal = QStringLiteral("Status Com : Refused 127.0.0.1:%1 (1 refused); connected: 127.0.0.1:%2 (8 of 8)")
                          .arg(extra->localPort()).arg(holders.back()->localPort());
        }),
        W::waitFor("refusal said", [&] { return status()->text() == refusal; }, [&] {
            QVERIFY(closedOnUs(*extra));
            QCOMPARE(w.MSComm1.callers().refused, 1);
        }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
    QCOMPARE(fileBytes(day), expected);
}

void TestNetwork::aFloodOnChannel2NeverDelaysChannel1()
{
    // Channel 2's device server floods the Telnet negotiation without end and never
    // reads; channel 1's records keep reaching the day file, the window keeps working.
    constexpr int kFloodMs = 8000;
    constexpr qint64 kGenerousGapMs = 2000;
    constexpr int kRecords = 10;
    FloodingPeer server(QByteArray("\xff\xfb\x00\xff\xfc\x00", 6), kFloodMs); // WILL BINARY, WONT BINARY
    QVERIFY(server.isValid());
    const QString address = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
    f.env->mapPort(2, address);
    f.newWindow();
    const QString day = f.dayFile();
    QByteArray expected;
    int written = 0;
    const auto nextRecord = [&] {
        const QByteArray record = "12/24 10:" + QByteArray::number(10 + ++written) + " 201 0812345678 00:01:10\n";
        expected += record + "\r\n";
        QVERIFY(f.pty1->write(record));
    };
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok); // the removal prompts: wait for the server
    const EventLoopGap gap;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            f.driver->clickAndRun("cmdOnOffPort2", {
                W::waitFor("flood given up", [&] { return server.closedOnIt() >= 1; }, nextRecord),
                W::waitFor("records while it floods", [&] {
                    if (fileBytes(day) == expected && written < kRecords)
                        nextRecord();
                    return fileBytes(day) == expected && written == kRecords;
                }),
            });
        }),
    });
    QVERIFY2(gap.largestMs() < kGenerousGapMs, qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(gap.largestMs())));
    QVERIFY(!boxes.texts().isEmpty());
    for (const QString &text : boxes.texts())
        QCOMPARE(text, QStringLiteral("Device Removed: %1: the device server floods the Telnet negotiation").arg(address));
}

void TestNetwork::aClickOnASilentHostWaitsWithTheWindowWorking_data()
{
    QTest::addColumn<bool>("clickAgain"); // a second click stops the wait, else it times out
    QTest::newRow("left to time out") << false;
    QTest::newRow("a second click stops it") << true;
}

void TestNetwork::aClickOnASilentHostWaitsWithTheWindowWorking()
{
    QFETCH(bool, clickAgain);
    SilentHost host;
    QVERIFY(host.isValid());
    const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(host.port());
    f.env->mapPort(1, QStringLiteral("tcp://") + endpoint);
    frmTarvel &w = f.newWindow();
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok);
    bool sawWait = false;
    f.driver->clickAndRun("cmdOnOffPort", {
        // These steps run while the click waits: the window works meanwhile.
        W::waitFor("connecting", [&] { return status()->text() == QStringLiteral("Status Com : Connecting to %1\u2026").arg(endpoint); },
                   [&] {
                       QVERIFY(w.MSComm1.opening());
                       QVERIFY(QApplication::overrideCursor());
                       QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
                       sawWait = true;
                       if (clickAgain)
                           f.driver->click("cmdOnOffPort");
                   }),
    });
    QVERIFY(sawWait);
    QTRY_VERIFY(!w.MSComm1.opening());
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!w.MSComm1.PortOpen());
    QVERIFY(!w.channel1().PortIsOpen);
    QCOMPARE(f.find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&On Comport"));
    QCOMPARE(status()->text(), QStringLiteral("Status Com : "));
    // A stop asked for is no failure; a time-out is said as a click's failure is.
    if (clickAgain)
        QCOMPARE(boxes.texts(), QStringList());
    else
        QCOMPARE(boxes.texts(), QStringList { QStringLiteral("Cannot connect to %1: Connection timed out").arg(endpoint) });
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
