#include "tcplistendevice.h"

#include "ttydevice.h"

#include <QTcpServer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace {
// True when the peer has closed its end, though Qt may not have seen it yet:
// a phone system that hangs up and calls straight back must not find it taken.
bool closedByPeer(qintptr descriptor)
{
#ifdef Q_OS_UNIX
    char byte = 0;
    return descriptor >= 0 && ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}
}

TcpListenDevice::TcpListenDevice(const DeviceAddress &address, QObject *parent)
    : SocketDevice(parent)
    , m_address(address)
{
}

TcpListenDevice::~TcpListenDevice() = default;

bool TcpListenDevice::open(const LineSettings &, int, QString *why)
{
    close();
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress(m_address.host), m_address.port)) {
        *why = QStringLiteral("Cannot listen on %1: %2")
                   .arg(m_address.endpoint(), describe(server->serverError(), server->errorString()));
        return false;
    }
    connect(server.get(), &QTcpServer::newConnection, this, &TcpListenDevice::onNewConnection);
    m_server = std::move(server);
    return true;
}

void TcpListenDevice::close()
{
    detach();
    if (m_server) {
        disconnect(m_server.get(), nullptr, this, nullptr);
        m_server->close();
        m_server.reset();
    }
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

bool TcpListenDevice::peerAlive() const
{
    const QTcpSocket *peer = socket();
    return peer && peer->state() == QAbstractSocket::ConnectedState
        && !TtyDevice::hasHungUp(peer->socketDescriptor()) && !closedByPeer(peer->socketDescriptor());
}

void TcpListenDevice::onNewConnection()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *peer = m_server->nextPendingConnection();
        if (!peer)
            break;
        // Refused peers are closed before anything of theirs is read.
        if (!allowed(*peer) || peerAlive()) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        attach(peer); // lets a dead one go, keeping what it brought
    }
}

void TcpListenDevice::peerLost()
{
    detach();
}
