// The port component on the network, against real peers on loopback: a TCP server
// and clients of the test's own, and ser2net bridging a pseudo-terminal.
#include "deviceaddress.h"
#include "floodingpeer.h"
#include "eventloopgap.h"
#include "settingsstring.h"
#include "tcplistendevice.h"
#include "telnetcodec.h"
#include "loopbackclient.h"
#include "mscomm.h"
#include "portrecorder.h"
#include "ptypair.h"
#include "ser2netpeer.h"
#include "silenthost.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <memory>
#include <cstring>
#include <termios.h>
#include <vector>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
using Port = PortRecorder;

// Reads from a peer socket until it holds at least n bytes or the time is up.
QByteArray readFrom(QTcpSocket &socket, qsizetype n)
{
    QByteArray got;
    const bool enough = QTest::qWaitFor([&] {
        got += socket.readAll();
        return got.size() >= n;
    }, 5000);
    Q_UNUSED(enough); // the caller compares what came
    return got;
}

// The next connection to a server of the test's, owned by the test (not the server).
std::unique_ptr<QTcpSocket> accepted(QTcpServer &server)
{
    if (!server.hasPendingConnections() && !server.waitForNewConnection(3000))
        return nullptr;
    QTcpSocket *socket = server.nextPendingConnection();
    socket->setParent(nullptr);
    return std::unique_ptr<QTcpSocket>(socket);
}

// A port of one kind of network device, open with a receive threshold of 1, and the
// test's socket at the far end of its connection.
struct Connected
{
    QTcpServer server;
    std::unique_ptr<Port> p;
    std::unique_ptr<QTcpSocket> far;

    bool open(const QString &kind)
    {
        if (kind == QLatin1String("tcp-listen")) {
            const quint16 number = Ser2netPeer::freePort();
            p = std::make_unique<Port>(QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number));
            if (!p->port.setRThreshold(1) || !p->port.setPortOpen(true))
                return false;
            far = connectFrom(QStringLiteral("127.0.0.1"), number);
            // Taken once the listener has had its turn of the loop.
            if (far && !QTest::qWaitFor([&] { return !p->port.callers().peer.isEmpty(); }, 5000))
                return false;
        } else {
            if (!server.listen(QHostAddress::LocalHost, 0))
                return false;
            p = std::make_unique<Port>(QStringLiteral("%1://127.0.0.1:%2").arg(kind).arg(server.serverPort()));
            if (!p->port.setRThreshold(1) || !p->port.setPortOpen(true))
                return false;
            far = accepted(server);
        }
        return far != nullptr;
    }
};

// The kinds of network device, as rows of a test table.
void addNetworkKinds()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("tcp client") << "tcp";
    QTest::newRow("tcp listener") << "tcp-listen";
    QTest::newRow("rfc2217") << "rfc2217";
}

// Sends the bytes and hangs up at once, as a phone system does after a record,
// without running the event loop.
void sendAndHangUp(QTcpSocket &socket, const QByteArray &bytes)
{
    socket.write(bytes);
    socket.waitForBytesWritten(3000);
    socket.disconnectFromHost();
}

#ifdef Q_OS_LINUX
// Brings the loopback interface of a fresh network namespace up.
bool loopbackUp()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    ifreq request {};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags |= IFF_UP;
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}
#endif

// True once the far end has closed the socket on us.
bool closedOnUs(QTcpSocket &socket)
{
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 5000);
}

}

class TestNetworkPort : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void addressesTakenApart_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("refusal"); // part of the reason, for Invalid
        const int path = int(DeviceAddress::Kind::Path);
        const int tcp = int(DeviceAddress::Kind::TcpClient);
        const int listen = int(DeviceAddress::Kind::TcpListen);
        const int rfc = int(DeviceAddress::Kind::Rfc2217);
        const int bad = int(DeviceAddress::Kind::Invalid);
        QTest::newRow("device path") << "/dev/ttyUSB0" << path << "" << 0 << "" << "";
        QTest::newRow("tcp by name") << "tcp://pbx.local:2000" << tcp << "pbx.local" << 2000 << "" << "";
        QTest::newRow("tcp, blanks around") << "  tcp://127.0.0.1:1 " << tcp << "127.0.0.1" << 1 << "" << "";
        QTest::newRow("scheme in capitals") << "RFC2217://10.0.0.9:7000" << rfc << "10.0.0.9" << 7000 << "" << "";
        QTest::newRow("rfc2217 on IPv6") << "rfc2217://[::1]:65535" << rfc << "::1" << 65535 << "" << "";
        QTest::newRow("listen on any") << "tcp-listen://0.0.0.0:9000" << listen << "0.0.0.0" << 9000 << "" << "";
        QTest::newRow("listen, one peer") << "tcp-listen://127.0.0.1:9000?from=127.0.0.1" << listen << "127.0.0.1"
                                          << 9000 << "127.0.0.1" << "";
        QTest::newRow("listen on IPv6, IPv6 peer") << "tcp-listen://[::]:9000?from=[::1]" << listen << "::" << 9000
                                                   << "::1" << "";
        QTest::newRow("unknown kind") << "udp://1.2.3.4:5" << bad << "" << 0 << "" << "the kind must be";
        QTest::newRow("no port") << "tcp://1.2.3.4" << bad << "" << 0 << "" << "port number is missing";
        QTest::newRow("port 0") << "tcp://1.2.3.4:0" << bad << "" << 0 << "" << "1 to 65535";
        QTest::newRow("port too large") << "tcp://1.2.3.4:65536" << bad << "" << 0 << "" << "1 to 65535";
        QTest::newRow("port with a sign") << "tcp://1.2.3.4:+80" << bad << "" << 0 << "" << "1 to 65535";
        QTest::newRow("no host") << "tcp://:2000" << bad << "" << 0 << "" << "host is missing";
        QTest::newRow("user part") << "tcp://admin@1.2.3.4:23" << bad << "" << 0 << "" << "nothing before or after";
        QTest::newRow("path after the port") << "tcp://1.2.3.4:23/x" << bad << "" << 0 << ""
                                             << "nothing before or after";
        QTest::newRow("odd characters in the host") << "tcp://a;b:23" << bad << "" << 0 << ""
                                                    << "not a host name";
        QTest::newRow("IPv6 without brackets") << "tcp://::1:23" << bad << "" << 0 << "" << "in brackets";
        QTest::newRow("brackets around a name") << "tcp://[pbx]:23" << bad << "" << 0 << "" << "not an IPv6";
        QTest::newRow("listen needs a literal address") << "tcp-listen://pbx.local:9000" << bad << "" << 0 << ""
                                                        << "literal address";
        QTest::newRow("from on a client") << "tcp://1.2.3.4:23?from=1.2.3.4" << bad << "" << 0 << ""
                                          << "only tcp-listen";
        QTest::newRow("other option") << "tcp-listen://0.0.0.0:9000?peer=1.2.3.4" << bad << "" << 0 << ""
                                      << "only option";
        QTest::newRow("from a name") << "tcp-listen://0.0.0.0:9000?from=pbx" << bad << "" << 0 << ""
                                     << "literal address";
        QTest::newRow("from with a scope") << "tcp-listen://[::]:9000?from=fe80::1%eth0" << bad << "" << 0 << ""
                                           << "literal address";
    }
    void addressesTakenApart()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, from);
        QFETCH(QString, refusal);
        const DeviceAddress a = DeviceAddress::parse(text);
        QCOMPARE(int(a.kind), kind);
        if (a.kind == DeviceAddress::Kind::Invalid) {
            QVERIFY2(a.error.startsWith(QStringLiteral("Invalid device address \"%1\": ").arg(text.trimmed())),
                     qPrintable(a.error));
            QVERIFY2(a.error.contains(refusal), qPrintable(a.error));
            return;
        }
        QCOMPARE(a.host, host);
        QCOMPARE(int(a.port), port);
        QCOMPARE(a.from, from.isEmpty() ? QHostAddress() : QHostAddress(from));
    }

    void openFailuresSayWhy_data()
    {
        QTest::addColumn<QString>("name");   // %1: a port the test holds or keeps free
        QTest::addColumn<bool>("occupied");   // the test listens on the port itself
        QTest::addColumn<QString>("failure");
        QTest::newRow("nothing listens") << "tcp://127.0.0.1:%1" << false
                                         << "Cannot connect to 127.0.0.1:%1: Connection refused";
        QTest::newRow("device server absent") << "rfc2217://127.0.0.1:%1" << false
                                              << "Cannot connect to 127.0.0.1:%1: Connection refused";
        QTest::newRow("port taken") << "tcp-listen://127.0.0.1:%1" << true
                                    << "Cannot listen on 127.0.0.1:%1: Address already in use";
        QTest::newRow("malformed") << "tcp://127.0.0.1" << false
                                   << "Invalid device address \"tcp://127.0.0.1\": the port number is missing (HOST:PORT)";
    }
    void openFailuresSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(bool, occupied);
        QFETCH(QString, failure);
        QTcpServer holder;
        quint16 number = 0;
        if (occupied) {
            QVERIFY(holder.listen(QHostAddress::LocalHost, 0));
            number = holder.serverPort();
        } else {
            number = Ser2netPeer::freePort();
        }
        const auto withPort = [number](const QString &text) {
            return text.contains(QLatin1String("%1")) ? text.arg(number) : text;
        };
        Port p(withPort(name));
        QSignalSpy errors(&p.port, &MSComm::errorOccurred);
        QVERIFY(!p.port.setPortOpen(true));
        QCOMPARE(p.port.errorString(), withPort(failure));
        QCOMPARE(errors.size(), 1);
        QVERIFY(!p.port.PortOpen());
        QVERIFY(!p.port.Output("x"));
    }

    void tcpClientCarriesEveryByteBothWays()
    {
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.serverPort());
        Port p(name);
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        auto far = accepted(peer);
        QVERIFY(far);

        // No line to set: every valid string is taken, a bad one still refused.
        QVERIFY(p.port.setSettings(QStringLiteral("300,e,7,2")));
        QVERIFY(p.port.setHandshaking(3));
        QVERIFY(!p.port.setSettings(QStringLiteral("300,x,7,2")));

        far->write(everyByteValue());
        QTRY_COMPARE(p.received, everyByteValue());
        QVERIFY(p.port.Output(everyByteValue()));
        QCOMPARE(readFrom(*far, 256), everyByteValue());
        QTRY_COMPARE(p.count(MSComm::EvSend), 1);

        // The peer goes: what it sent last is still received, then the removal.
        far->write("last");
        far->disconnectFromHost();
        QTRY_COMPARE(p.count(MSComm::ErDeviceRemoved), 1);
        // The prefix and the device, then what the connection said.
        QCOMPARE(p.port.errorString(), QStringLiteral("Device Removed: %1: Connection closed by the peer").arg(name));
        QVERIFY(p.received.endsWith("last"));
        QCOMPARE(p.codes.last(), int(MSComm::ErDeviceRemoved));
        QVERIFY(!p.port.PortOpen());
    }

    void tcpClientReconnectsWhenThePeerIsBack()
    {
        auto peer = std::make_unique<QTcpServer>();
        QVERIFY(peer->listen(QHostAddress::LocalHost, 0));
        const quint16 number = peer->serverPort();
        Port p(QStringLiteral("tcp://127.0.0.1:%1").arg(number));
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        auto far = accepted(*peer);
        QVERIFY(far);
        // The phone system restarts: its connection and its listener go.
        far->abort();
        peer.reset();
        QTRY_COMPARE(p.count(MSComm::ErDeviceRemoved), 1);
        p.port.setReconnect(true);
        QVERIFY(p.port.reconnecting());

        peer = std::make_unique<QTcpServer>();
        QVERIFY(peer->listen(QHostAddress::LocalHost, number));
        QTRY_VERIFY_WITH_TIMEOUT(p.count(MSComm::EvDeviceReconnected) == 1, 10000);
        QVERIFY(p.port.PortOpen());
        far = accepted(*peer);
        QVERIFY(far);
        far->write("again");
        QTRY_COMPARE(p.received, QByteArray("again"));
        QCOMPARE(p.count(MSComm::ErDeviceRemoved), 1);
    }

    void listenerServesSeveralCallersAtOnce()
    {
        const quint16 number = Ser2netPeer::freePort();
        Port p(QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number));
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        QVERIFY(!p.port.Output("nobody")); // no phone system has connected yet

        auto first = connectFrom(QStringLiteral("127.0.0.1"), number);
        QVERIFY(first);
        first->write(everyByteValue());
        QTRY_COMPARE(p.received, everyByteValue());
        QVERIFY(p.port.Output("ack"));
        QCOMPARE(readFrom(*first, 3), QByteArray("ack"));

        // A second one while the first is there is served too, its bytes a chunk of
        // their own; typed bytes go to the newest.
        auto second = connectFrom(QStringLiteral("127.0.0.1"), number);
        QVERIFY(second);
        QTRY_COMPARE(p.port.callers().connected, 2);
        QCOMPARE(p.port.callers().peer, QStringLiteral("127.0.0.1:%1").arg(second->localPort()));
        second->write("second");
        QTRY_COMPARE(p.chunks.last(), QByteArray("second"));
        first->write("still here");
        QTRY_COMPARE(p.chunks.last(), QByteArray("still here"));
        QVERIFY(p.port.Output("to the newest"));
        QCOMPARE(readFrom(*second, 13), QByteArray("to the newest"));
        QVERIFY(first->readAll().isEmpty());

        // The newest leaves: typed bytes go to the one left; leaving is no fault.
        second->disconnectFromHost();
        QVERIFY(closedOnUs(*second));
        QTRY_COMPARE(p.port.callers().connected, 1);
        QVERIFY(p.port.Output("ok"));
        QCOMPARE(readFrom(*first, 2), QByteArray("ok"));

        // The first leaves and comes back: taken again.
        first->disconnectFromHost();
        QVERIFY(closedOnUs(*first));
        auto back = connectFrom(QStringLiteral("127.0.0.1"), number);
        QVERIFY(back);
        back->write("back");
        QTRY_VERIFY(p.received.endsWith("back"));
        QVERIFY(p.port.PortOpen());
        QCOMPARE(p.count(MSComm::ErDeviceRemoved), 0);
        QCOMPARE(p.port.callers().refused, 0);

        // Closing stops listening.
        QVERIFY(p.port.setPortOpen(false));
        QVERIFY(closedOnUs(*back));
        QVERIFY(!connectFrom(QStringLiteral("127.0.0.1"), number));
    }

    void aHolderNeverKeepsPerRecordCallersOut_data()
    {
        QTest::addColumn<bool>("trickles"); // the holder sends a byte now and then
        QTest::newRow("a silent holder") << false;
        QTest::newRow("a holder that trickles") << true;
    }
    void aHolderNeverKeepsPerRecordCallersOut()
    {
        // One caller holds a connection open; the phone system connects once per
        // record, as it cannot be told to wait. Every record comes, each a chunk of
        // its own, never glued to another caller's bytes.
        QFETCH(bool, trickles);
        constexpr int kRecords = 20;
        const quint16 number = Ser2netPeer::freePort();
        Port p(QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number));
        p.port.setListenerIdleLimit(300 * 1000); // the default
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        auto holder = connectFrom(QStringLiteral("127.0.0.1"), number);
        QVERIFY(holder);
        QTRY_COMPARE(p.port.callers().connected, 1);
        QList<QByteArray> records;
        for (int call = 0; call < kRecords; ++call) {
            auto caller = connectFrom(QStringLiteral("127.0.0.1"), number);
            QVERIFY(caller);
            records << "0001 2" + QByteArray::number(call) + " 00:01:10\r\n";
            sendAndHangUp(*caller, records.last());
            if (trickles) {
                holder->write(".");
                holder->flush();
            }
            QVERIFY(closedOnUs(*caller));
        }
        QTRY_VERIFY(p.received.count("0001 2") == kRecords);
        for (const QByteArray &record : records)
            QVERIFY2(p.chunks.count(record) == 1, record.constData());
        // The rest is the holder's, in chunks of its own.
        for (const QByteArray &chunk : p.chunks)
            QVERIFY2(records.contains(chunk) || chunk.count('.') == chunk.size(), chunk.constData());
        QCOMPARE(p.port.callers().refused, 0);
        QCOMPARE(p.count(MSComm::ErDeviceRemoved), 0);
        QTRY_COMPARE(p.port.callers().connected, 1);
        QCOMPARE(p.port.callers().peer, QStringLiteral("127.0.0.1:%1").arg(holder->localPort()));
    }

    void listenerTakesCallersThatHungUp_data()
    {
        QTest::addColumn<int>("callers");
        QTest::newRow("the next caller while the last one's record is unread") << 2;
        QTest::newRow("forty callers back to back") << 40;
    }
    void listenerTakesCallersThatHungUp()
    {
        // Phone systems that connect, send one record and hang up. The event loop
        // does not run between the callers, so each new one is met while the
        // record of the one before, and its hang-up, are still unread.
        QFETCH(int, callers);
        const quint16 number = Ser2netPeer::freePort();
        Port p(QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number));
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        sockets.push_back(connectFrom(QStringLiteral("127.0.0.1"), number));
        QVERIFY(sockets.back());
        sockets.back()->write("held|");
        QTRY_COMPARE(p.received, QByteArray("held|"));
        QByteArray expected = "held|";
        for (int call = 0; call < callers; ++call) {
            if (call > 0) {
                sockets.push_back(connectFrom(QStringLiteral("127.0.0.1"), number));
                QVERIFY(sockets.back());
            }
            const QByteArray record = "record " + QByteArray::number(call) + "\r\n";
            sendAndHangUp(*sockets.back(), record);
            expected += record;
        }
        // Every record, in order, once, each a chunk of its own; hanging up is no fault.
        QTRY_COMPARE(p.received, expected);
        QCOMPARE(p.chunks.size(), callers + 1);
        for (int call = 0; call < callers; ++call)
            QCOMPARE(p.chunks.at(call + 1), "record " + QByteArray::number(call) + "\r\n");
        QCOMPARE(p.port.callers().refused, 0);
        QCOMPARE(p.count(MSComm::ErDeviceRemoved), 0);
        QVERIFY(p.port.PortOpen());
    }

    void aFullListenerRefusesWithTheCount_data()
    {
        QTest::addColumn<qint64>("idleLimit"); // milliseconds
        QTest::addColumn<bool>("givesWay");
        QTest::newRow("callers that talk keep the line") << qint64(600000) << false;
        QTest::newRow("no limit: kept however long") << qint64(0) << false;
        QTest::newRow("the silent one gives way") << qint64(20) << true;
    }
    void aFullListenerRefusesWithTheCount()
    {
        // As many callers as it serves hold their connections; one more calls.
        QFETCH(qint64, idleLimit);
        QFETCH(bool, givesWay);
        constexpr int kMost = TcpListenDevice::kDefaultMostCallers;
        const quint16 number = Ser2netPeer::freePort();
        Port p(QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number));
        p.port.setListenerIdleLimit(idleLimit);
        QSignalSpy changes(&p.port, &MSComm::callersChanged);
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        std::vector<std::unique_ptr<QTcpSocket>> holders;
        for (int held = 1; held <= kMost; ++held) {
            holders.push_back(connectFrom(QStringLiteral("127.0.0.1"), number));
            QVERIFY(holders.back());
            QTRY_COMPARE(p.port.callers().connected, held);
        }
        QTcpSocket &quiet = *holders.front();
        quiet.write("hello");
        QTRY_COMPARE(p.received, QByteArray("hello"));
        const QString newest = QStringLiteral("127.0.0.1:%1").arg(holders.back()->localPort());
        QCOMPARE(p.port.callers().connectedText(), QStringLiteral("%1 (%2 of %2)").arg(newest).arg(kMost));

        // The phone system calls, and calls again while it is turned away.
        std::unique_ptr<QTcpSocket> caller;
        QString callerEnd;
        QByteArray record;
        const auto callTaken = [&] {
            caller = connectFrom(QStringLiteral("127.0.0.1"), number);
            if (!caller)
                return false;
            callerEnd = QStringLiteral("127.0.0.1:%1").arg(caller->localPort());
            record = "record " + callerEnd.toLatin1();
            caller->write(record);
            return QTest::qWaitFor([&] { return caller->state() != QAbstractSocket::ConnectedState
                                             || p.received.endsWith(record); }, 5000)
                && p.received.endsWith(record);
        };
        if (givesWay) {
            // Turned away until the first has been silent for the limit; the others
            // never sent, so it is the quietest.
            for (auto it = holders.begin() + 1; it != holders.end(); ++it)
                (*it)->write(".");
            QTRY_COMPARE(p.received.count('.'), kMost - 1);
            bool taken = false;
            for (int call = 0; call < 200 && !taken; ++call)
                taken = callTaken();
            QVERIFY(taken);
            // The silent one was let go, what it sent kept; no fault.
            QVERIFY(closedOnUs(quiet));
            QVERIFY(p.received.startsWith("hello"));
            QCOMPARE(p.chunks.last(), record);
            QCOMPARE(p.port.callers().peer, callerEnd);
            QCOMPARE(p.port.callers().connected, kMost);
            QCOMPARE(p.count(MSComm::ErDeviceRemoved), 0);
            return;
        }
        for (int call = 1; call <= 3; ++call) {
            QVERIFY(!callTaken());
            const PortDevice::Callers callers = p.port.callers();
            QCOMPARE(callers.refused, call);
            QCOMPARE(callers.lastRefused, callerEnd);
            QCOMPARE(callers.connected, kMost);
            QCOMPARE(callers.most, kMost);
            QCOMPARE(callers.peer, newest);
        }
        QVERIFY(changes.size() >= kMost + 3); // each taken, then each refusal
        quiet.write(" still here");
        QTRY_COMPARE(p.received, QByteArray("hello still here"));
        // One leaves: the next caller is taken.
        holders.back()->disconnectFromHost();
        QTRY_COMPARE(p.port.callers().connected, kMost - 1);
        QVERIFY(callTaken());
    }

    void reconnectKeepsWhatAShortConnectionBrought_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("tcp client") << "tcp";
        QTest::newRow("rfc2217") << "rfc2217";
    }
    void reconnectKeepsWhatAShortConnectionBrought()
    {
        // A server that takes the connection, sends its record and closes, all
        // before the next retry tick.
        QFETCH(QString, kind);
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        Port p(QStringLiteral("%1://127.0.0.1:%2").arg(kind).arg(server.serverPort()));
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        auto far = accepted(server);
        QVERIFY(far);
        far->abort();
        QTRY_COMPARE(p.count(MSComm::ErDeviceRemoved), 1);

        int calls = 0;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket *s = server.nextPendingConnection()) {
                if (++calls > 1)
                    continue; // later ones are held open
                // Its end of the connection closes at once; what the client sends it
                // still takes, so the close is a plain FIN whatever comes.
                s->write("0001 201 00:01:10\r\n");
                s->waitForBytesWritten(3000);
                ::shutdown(int(s->socketDescriptor()), SHUT_WR);
            }
        });
        p.port.setReconnect(true);
        QTRY_VERIFY_WITH_TIMEOUT(p.received.contains("0001 201 00:01:10\r\n"), 10000);
        QCOMPARE(p.received.count("0001 201"), 1);
        QVERIFY(p.count(MSComm::EvDeviceReconnected) >= 1);
        // The short connection's end is a removal like any other, after its record.
        QTRY_VERIFY(p.count(MSComm::ErDeviceRemoved) >= 2);
    }

    void connectsNeverBlock_data()
    {
        QTest::addColumn<QString>("end"); // what ends the wait
        QTest::newRow("left to time out") << "timeout";
        QTest::newRow("closed while connecting") << "close";
        QTest::newRow("another port number chosen") << "renumber";
    }
    void connectsNeverBlock()
    {
        // A host gone from the LAN answers nothing: the open is started, the event
        // loop runs while it waits, and the answer comes as a notification.
        QFETCH(QString, end);
        SilentHost host;
        QVERIFY(host.isValid());
        Port p(QStringLiteral("tcp://127.0.0.1:%1").arg(host.port()));
        QSignalSpy finished(&p.port, &MSComm::openFinished);
        QVERIFY(p.port.beginOpen());
        QVERIFY(p.port.opening());
        QVERIFY(!p.port.PortOpen());
        QCOMPARE(p.port.connectingTo(), QStringLiteral("127.0.0.1:%1").arg(host.port()));
        if (end == QLatin1String("timeout")) {
            QVERIFY(finished.wait(20000));
            QCOMPARE(p.port.errorString(),
                     QStringLiteral("Cannot connect to 127.0.0.1:%1: Connection timed out").arg(host.port()));
        } else {
            // Stopped at once, and said, so that a wait for it ends.
            QVERIFY(end == QLatin1String("close") ? p.port.setPortOpen(false) : p.port.setCommPort(2));
            QCOMPARE(finished.size(), 1);
        }
        QVERIFY(!p.port.opening());
        QVERIFY(!p.port.PortOpen());
        QVERIFY(!p.port.waitForOpen());
    }

    void aTelnetFloodIsGivenUp()
    {
        // A device server that keeps toggling an option and never reads our replies.
        Connected c;
        QVERIFY(c.open(QStringLiteral("rfc2217")));
        Port &p = *c.p;
        QTcpSocket *far = c.far.get();
        const QString name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(c.server.serverPort());
        far->write("before the storm");
        QTRY_COMPARE(p.received, QByteArray("before the storm"));
        QByteArray storm;
        for (int i = 0; i < 20000; ++i)
            storm += QByteArray("\xff\xfb\x00\xff\xfc\x00", 6); // WILL BINARY, WONT BINARY
        far->write(storm);
        QTRY_COMPARE_WITH_TIMEOUT(p.count(MSComm::ErDeviceRemoved), 1, 10000);
        QCOMPARE(p.port.errorString(),
                 QStringLiteral("Device Removed: %1: the device server floods the Telnet negotiation").arg(name));
        QCOMPARE(p.received, QByteArray("before the storm"));
        QVERIFY(closedOnUs(*far));
    }

    void aFloodingDeviceServerNeverHoldsTheLoop()
    {
        // A device server that floods the Telnet negotiation without end and never
        // reads: it is given up, and letting it go reads no more than a bound, while
        // it still floods.
        constexpr int kFloodMs = 8000;
        constexpr qint64 kGenerousGapMs = 2000;
        FloodingPeer server(QByteArray("\xff\xfb\x00\xff\xfc\x00", 6), kFloodMs); // WILL BINARY, WONT BINARY
        QVERIFY(server.isValid());
        const QString name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(server.port());
        Port p(name);
        QVERIFY(p.port.setRThreshold(1));
        const EventLoopGap gap;
        QVERIFY(p.port.setPortOpen(true) || p.count(MSComm::ErDeviceRemoved) == 1);
        QTRY_COMPARE_WITH_TIMEOUT(p.count(MSComm::ErDeviceRemoved), 1, kFloodMs + 5000);
        QCOMPARE(p.port.errorString(),
                 QStringLiteral("Device Removed: %1: the device server floods the Telnet negotiation").arg(name));
        QTRY_VERIFY_WITH_TIMEOUT(server.closedOnIt() + server.outlasted() == 1, kFloodMs + 5000);
        QVERIFY2(gap.largestMs() < kGenerousGapMs, qPrintable(QStringLiteral("the loop stood still for %1 ms").arg(gap.largestMs())));
        QCOMPARE(server.closedOnIt(), 1);
        QVERIFY(p.received.isEmpty());
    }

    void aPeerThatNeverReadsCannotGrowOurWrites_data() { addNetworkKinds(); }
    void aPeerThatNeverReadsCannotGrowOurWrites()
    {
        // The far end never reads: what is sent fills the system's buffers, then
        // waits in ours, which must not grow without end.
        QFETCH(QString, kind);
        Connected c;
        QVERIFY(c.open(kind));
        const QByteArray block(64 * 1024, 'x');
        constexpr int kMostBlocks = 1024; // 64 MiB, far past any system's buffers
        int sent = 0;
        while (sent < kMostBlocks && c.p->port.Output(block))
            ++sent;
        QVERIFY2(sent < kMostBlocks, "every block was taken");
        QVERIFY2(c.p->port.errorString().endsWith(QStringLiteral(": the peer does not read what is sent to it")),
                 qPrintable(c.p->port.errorString()));
        // A refused write is no loss of the line: what the peer sends still comes.
        QVERIFY(c.p->port.PortOpen());
        c.far->write("still heard");
        QTRY_VERIFY(c.p->received.endsWith("still heard"));
    }

    void aDeadPeerWithDataInFlightIsNoticed()
    {
        // The peer dies without a word while what was typed waits for its
        // acknowledgement, when keepalive does not probe: inside a network namespace
        // of the test's own, a firewall rule drops everything the peer sends.
#ifndef Q_OS_LINUX
        QSKIP("needs Linux network namespaces");
#else
        if (::geteuid() != 0)
            QSKIP("needs root for a network namespace with a firewall rule");
        const QString nft = QStandardPaths::findExecutable(QStringLiteral("nft"));
        if (nft.isEmpty())
            QSKIP("needs nft (package nftables)");
        const int home = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        QVERIFY(home >= 0);
        if (::unshare(CLONE_NEWNET) != 0) {
            ::close(home);
            QSKIP("cannot make a network namespace here");
        }
        const auto backHome = qScopeGuard([home] {
            ::setns(home, CLONE_NEWNET);
            ::close(home);
        });
        QVERIFY(loopbackUp());
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        const QString name = QStringLiteral("tcp://127.0.0.1:%1").arg(peer.serverPort());
        auto p = std::make_unique<Port>(name);
        QVERIFY(p->port.setRThreshold(1));
        QVERIFY(p->port.setPortOpen(true));
        auto far = accepted(peer);
        QVERIFY(far);
        far->write("alive");
        QTRY_COMPARE(p->received, QByteArray("alive"));

        QProcess rule;
        rule.start(nft, { QStringLiteral("-f"), QStringLiteral("-") });
        QVERIFY(rule.waitForStarted());
        rule.write(QStringLiteral("table inet deadpeer {\n  chain in {\n    type filter hook input priority 0;\n"
                                  "    tcp sport %1 drop\n  }\n}\n").arg(peer.serverPort()).toUtf8());
        rule.closeWriteChannel();
        QVERIFY(rule.waitForFinished(10000));
        if (rule.exitCode() != 0)
            QSKIP(qPrintable(QStringLiteral("nft cannot filter here: ") + QString::fromLocal8Bit(rule.readAllStandardError())));
        QVERIFY(p->port.Output("ATDT 0812345678\r"));
        // Keepalive's minute, not the system's fifteen.
        QTRY_COMPARE_WITH_TIMEOUT(p->count(MSComm::ErDeviceRemoved), 1, 150000);
        QVERIFY2(p->port.errorString().startsWith(QStringLiteral("Device Removed: %1: ").arg(name)),
                 qPrintable(p->port.errorString()));
        // Nothing of this namespace outlives it.
        p.reset();
        far.reset();
        peer.close();
#endif
    }

    void listenerChecksThePeer_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("taken");
        QTest::newRow("from another address: refused") << "?from=127.0.0.1" << "127.0.0.2" << false;
        QTest::newRow("from the named address: taken") << "?from=127.0.0.2" << "127.0.0.2" << true;
        QTest::newRow("no from: anyone") << "" << "127.0.0.3" << true;
    }
    void listenerChecksThePeer()
    {
        QFETCH(QString, query);
        QFETCH(QString, peer);
        QFETCH(bool, taken);
        const quint16 number = Ser2netPeer::freePort();
        Port p(QStringLiteral("tcp-listen://127.0.0.1:%1").arg(number) + query);
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY2(p.port.setPortOpen(true), qPrintable(p.port.errorString()));
        auto far = connectFrom(peer, number);
        QVERIFY(far);
        far->write("record");
        if (taken) {
            QTRY_COMPARE(p.received, QByteArray("record"));
        } else {
            QVERIFY(closedOnUs(*far));
            // The one it waits for still gets in.
            auto named = connectFrom(QStringLiteral("127.0.0.1"), number);
            QVERIFY(named);
            named->write("named");
            QTRY_COMPARE(p.received, QByteArray("named"));
        }
    }

    void aPromptInTheReceiveHandlerMissesNothing_data() { addNetworkKinds(); }
    void aPromptInTheReceiveHandlerMissesNothing()
    {
        // The socket does not signal readyRead again while the handler of its own is
        // still on the stack: bytes that come while a modal box is up must still be
        // seen, and an end-of-file mark among them reported after them.
        QFETCH(QString, kind);
        Connected c;
        QVERIFY(c.open(kind));
        c.p->port.setEOFEnable(true);
        const QList<QByteArray> during = { "more", "mo\x1Ar", "more" };
        int prompts = 0;
        c.p->afterInput = [&] {
            if (prompts >= during.size())
                return;
            // Stands in for a modal message box: events run until the bytes are in.
            const QByteArray next = during.at(prompts++);
            c.far->write(next);
            QVERIFY(QTest::qWaitFor([&] { return c.p->port.InBufferCount() == next.size(); }, 5000));
        };
        c.far->write("first");
        QTRY_COMPARE(c.p->received, QByteArray("firstmoremo\x1Armore"));
        QCOMPARE(c.p->deepestReceive, 1);
        QTRY_COMPARE(c.p->count(MSComm::EvEOF), 1);
        QVERIFY2(c.p->receivedAtEof.contains('\x1A'), "the data comes before its mark");
    }

    void closingWithBytesInFlightRunsNoHandlerInside_data() { addNetworkKinds(); }
    void closingWithBytesInFlightRunsNoHandlerInside()
    {
        QFETCH(QString, kind);
        Connected c;
        QVERIFY(c.open(kind));
        bool closing = false;
        int insideClose = 0;
        c.p->afterInput = [&] {
            if (closing)
                ++insideClose;
        };
        c.far->write("early");
        QTRY_COMPARE(c.p->received, QByteArray("early"));
        // Sent, not yet read by the event loop: the close reads it in on its way out.
        c.far->write("late");
        QVERIFY(c.far->waitForBytesWritten(3000));
        const QList<int> codesBefore = c.p->codes;
        closing = true;
        QVERIFY(c.p->port.setPortOpen(false));
        closing = false;
        QCOMPARE(insideClose, 0);
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
        // A close asked for discards what was not read, and reports nothing after it.
        QCOMPARE(c.p->received, QByteArray("early"));
        QCOMPARE(c.p->codes, codesBefore);
        QVERIFY(!c.p->port.PortOpen());
    }

    void deviceServerNotificationsBecomeEvents()
    {
        // A device server of the test's own, for what a pty behind ser2net cannot
        // produce: modem line changes and line errors.
        using T = TelnetCodec;
        const auto bytes = [](std::initializer_list<int> values) {
            QByteArray out;
            for (int v : values)
                out.append(char(v));
            return out;
        };
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        Port p(QStringLiteral("rfc2217://127.0.0.1:%1").arg(peer.serverPort()));
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        auto far = accepted(peer);
        QVERIFY(far);
        const QByteArray offers = TelnetCodec().offers();
        QCOMPARE(readFrom(*far, offers.size()), offers);

        far->write(bytes({ T::IAC, T::DO, T::ComPort, T::IAC, T::WILL, 1 }));
        LineSettings line;
        // The port option was offered already: the refusal, then the line, and no WILL again.
        const QByteArray expected = bytes({ T::IAC, T::DONT, 1 }) + TelnetCodec::lineCommands(line, 0)
            + TelnetCodec::maskCommands();
        QCOMPARE(readFrom(*far, expected.size()).toHex(' '), expected.toHex(' '));

        far->write(QByteArray("ab") + bytes({ T::IAC, T::IAC, T::IAC, T::SB, T::ComPort, 107, 0x00, T::IAC, T::SE }));
        QTRY_COMPARE(p.received, QByteArray("ab\xff"));
        far->write(bytes({ T::IAC, T::SB, T::ComPort, 107, 0x11, T::IAC, T::SE, T::IAC, T::SB, T::ComPort, 106, 0x10,
                           T::IAC, T::SE }));
        QTRY_COMPARE(p.codes.mid(p.codes.indexOf(MSComm::EvCTS)), (QList<int>{ MSComm::EvCTS, MSComm::ErBreak }));
        QCOMPARE(p.port.CommEvent(), int(MSComm::ErBreak));
    }

    void aNoisyDeviceServerDoesNotStackPrompts()
    {
        const auto report = [](int code, int state) {
            return QByteArray("\xff\xfa\x2c") + char(code) + char(state) + QByteArray("\xff\xf0");
        };
        QTcpServer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost, 0));
        MSComm port;
        const QString name = QStringLiteral("rfc2217://127.0.0.1:%1").arg(peer.serverPort());
        port.setDeviceResolver([name](int) { return name; });
        QList<int> codes;
        int depth = 0;
        int deepest = 0;
        std::unique_ptr<QTcpSocket> far;
        QObject::connect(&port, &MSComm::OnComm, &port, [&] {
            if (port.CommEvent() == MSComm::EvReceive)
                return;
            codes << port.CommEvent();
            deepest = std::max(deepest, ++depth);
            if (codes.size() == 1) {
                // A prompt is up for the first break while the server keeps reporting.
                QByteArray burst;
                for (int i = 0; i < 50; ++i)
                    burst += report(106, 0x10);
                far->write(burst + report(107, 0x11) + QByteArray("mark!"));
                QVERIFY(QTest::qWaitFor([&] { return port.InBufferCount() >= 5; }, 5000));
            }
            --depth;
        });
        QVERIFY(port.setPortOpen(true));
        far = accepted(peer);
        QVERIFY(far);
        far->write(QByteArray("\xff\xfd\x2c", 3) + report(106, 0x10));
        QTRY_COMPARE(codes, (QList<int>{ MSComm::ErBreak, MSComm::ErBreak, MSComm::EvCTS }));
        QCOMPARE(deepest, 1);
    }

    void deviceServerSetsTheLineAndCarriesEveryByte()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        Ser2netPeer server(pty.slavePath());
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        Port p(server.rfc2217Address());
        QVERIFY(p.port.setSettings(QStringLiteral("2400,n,8,1")));
        QVERIFY(p.port.setRThreshold(1));
        QVERIFY(p.port.setPortOpen(true));
        // Sent when the port opens, and again when it changes while open.
        QTRY_COMPARE(pty.speed(), unsigned(B2400));
        QTRY_VERIFY(server.hasDeviceOpen());
        QVERIFY(p.port.setSettings(QStringLiteral("38400,n,8,1")));
        QTRY_COMPARE(pty.speed(), unsigned(B38400));
        // Xon/Xoff reaches the pty's termios; back to none so 0x11 and 0x13 pass below.
        QVERIFY(p.port.setHandshaking(1));
        QTRY_VERIFY(pty.inputFlags() & IXON);
        QVERIFY(p.port.setHandshaking(0));
        QTRY_VERIFY(!(pty.inputFlags() & IXON));

        // Every byte value, IAC doubled on the wire, arrives once each way.
        QVERIFY(pty.write(everyByteValue()));
        QTRY_COMPARE(p.received, everyByteValue());
        QVERIFY(p.port.Output(everyByteValue() + everyByteValue()));
        QCOMPARE(pty.read(512), everyByteValue() + everyByteValue());
        QTRY_VERIFY(p.count(MSComm::EvSend) >= 1);
        QCOMPARE(p.count(MSComm::ErDeviceRemoved), 0);
    }
};

QTEST_GUILESS_MAIN(TestNetworkPort)
#include "tst_networkport.moc"
