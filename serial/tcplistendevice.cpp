#include "tcplistendevice.h"

#include "ttydevice.h"

#include <QTcpServer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
#include <winsock2.h>
#endif

namespace {
constexpr int kListenBacklog = 1024; // connections waiting to be taken

// True when the peer has sent its FIN, though Qt may not have seen it yet: a phone
// system that sends one record, hangs up and calls straight back must not find the
// line taken. Asked after its bytes have been read in.
bool finishedSending(qintptr descriptor)
{
    if (descriptor < 0)
        return true;
#ifdef Q_OS_LINUX
    pollfd p { int(descriptor), POLLRDHUP, 0 };
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        return true;
#endif
#ifdef Q_OS_UNIX
    char byte = 0;
    return ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#elif defined(Q_OS_WIN)
    char byte = 0;
    return ::recv(SOCKET(descriptor), &byte, 1, MSG_PEEK) == 0; // the socket does not block
#else
    return false;
#endif
}

QString endpointOf(const QTcpSocket &peer)
{
    // An IPv4 peer of a listener on :: as the plain address it is.
    bool isV4 = false;
    const quint32 v4 = peer.peerAddress().toIPv4Address(&isV4);
    const QHostAddress address = isV4 ? QHostAddress(v4) : peer.peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return host + QLatin1Char(':') + QString::number(peer.peerPort());
}
}

TcpListenDevice::TcpListenDevice(const DeviceAddress &address, qint64 idleLimit, QObject *parent)
    : SocketDevice(parent)
    , m_address(address)
    , m_idleLimit(idleLimit)
{
}

TcpListenDevice::~TcpListenDevice() = default;

PortDevice::Opening TcpListenDevice::open(const LineSettings &, int, QString *why)
{
    close();
    auto server = std::make_unique<QTcpServer>();
    // Phone systems that call once per record may call faster than the records are
    // shown for a while: the queue holds them instead of dropping their calls.
    server->setListenBacklogSize(kListenBacklog);
    if (!server->listen(QHostAddress(m_address.host), m_address.port)) {
        *why = QStringLiteral("Cannot listen on %1: %2")
                   .arg(m_address.endpoint(), describe(server->serverError(), server->errorString()));
        return Opening::Failed;
    }
    connect(server.get(), &QTcpServer::newConnection, this, &TcpListenDevice::onNewConnection);
    m_server = std::move(server);
    m_callers = {};
    return Opening::Done;
}

void TcpListenDevice::close()
{
    detach();
    if (m_server) {
        disconnect(m_server.get(), nullptr, this, nullptr);
        m_server->close();
        m_server.reset();
    }
    m_callers.peer.clear();
}

bool TcpListenDevice::isOpen() const
{
    return m_server && m_server->isListening();
}

bool TcpListenDevice::write(const QByteArray &bytes, QString *why)
{
    if (!hasSocket()) {
        *why = QStringLiteral("no phone system is connected to %1").arg(m_address.endpoint());
        return false;
    }
    return SocketDevice::write(bytes, why);
}

bool TcpListenDevice::allowed(const QTcpSocket &peer) const
{
    if (m_address.from.isNull())
        return true;
    // A listener on :: sees IPv4 peers as ::ffff:a.b.c.d.
    return peer.peerAddress().isEqual(m_address.from, QHostAddress::ConvertV4MappedToIPv4);
}

bool TcpListenDevice::peerHolds()
{
    if (!hasSocket())
        return false;
    // What the held peer sent is read in (and kept) before it is judged: unread
    // bytes hide its hang-up.
    pullWaiting();
    const QTcpSocket *peer = socket();
    if (!peer || peer->state() != QAbstractSocket::ConnectedState || TtyDevice::hasHungUp(peer->socketDescriptor())
        || finishedSending(peer->socketDescriptor()))
        return false;
    return m_idleLimit <= 0 || !m_heard.isValid() || m_heard.elapsed() < m_idleLimit;
}

void TcpListenDevice::onNewConnection()
{
    // What the held caller's last bytes announce waits for the event loop: a receiver
    // may close the device, and with it the server whose signal this is.
    const Busy busy(*this);
    bool changed = false;
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *peer = m_server->nextPendingConnection();
        if (!peer)
            break;
        changed = true;
        // Refused peers are closed before anything of theirs is read.
        if (!allowed(*peer) || peerHolds())
            refuse(peer);
        else
            take(peer);
    }
    if (changed)
        Q_EMIT callersChanged();
}

void TcpListenDevice::take(QTcpSocket *peer)
{
    attach(peer); // lets the one held go, keeping what it brought
    m_heard.start();
    m_callers.peer = endpointOf(*peer);
}

void TcpListenDevice::refuse(QTcpSocket *peer)
{
    ++m_callers.refused;
    m_callers.lastRefused = endpointOf(*peer);
    peer->abort();
    peer->deleteLater();
}

void TcpListenDevice::received(const QByteArray &bytes)
{
    if (!bytes.isEmpty())
        m_heard.start();
    SocketDevice::received(bytes);
}

void TcpListenDevice::peerLost()
{
    detach();
    m_callers.peer.clear();
    Q_EMIT callersChanged();
}
