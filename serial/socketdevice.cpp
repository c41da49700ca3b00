#include "socketdevice.h"

#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
#include <winsock2.h>
#include <ws2tcpip.h>
// Winsock's own option numbers (Windows 10 1709 and later); older headers lack them.
#ifndef TCP_KEEPIDLE
#define TCP_KEEPIDLE 3
#endif
#ifndef TCP_MAXRT
#define TCP_MAXRT 5
#endif
#ifndef TCP_KEEPCNT
#define TCP_KEEPCNT 16
#endif
#ifndef TCP_KEEPINTVL
#define TCP_KEEPINTVL 17
#endif
#endif

namespace {
// A peer silent for this long is probed; after the probes fail it counts as dead.
constexpr int kKeepIdle = 30;     // seconds
constexpr int kKeepInterval = 10; // seconds
constexpr int kKeepProbes = 3;
// Keepalive does not probe while sent data waits for its acknowledgement: a peer
// that died then is given up after as long, not after the system's 15 minutes.
constexpr int kUserTimeout = kKeepIdle + kKeepInterval * kKeepProbes; // seconds
// Protocol replies a peer leaves unread; past this it is broken, not slow.
constexpr qint64 kMostUnreadReplies = 64 * 1024; // bytes

void keepAlive(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The system's default waits two hours before the first probe.
#ifdef Q_OS_LINUX
    const int fd = int(socket->socketDescriptor());
    if (fd < 0)
        return;
    constexpr unsigned int userTimeout = kUserTimeout * 1000; // milliseconds
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdle, sizeof kKeepIdle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepInterval, sizeof kKeepInterval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepProbes, sizeof kKeepProbes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
#elif defined(Q_OS_WIN)
    const SOCKET s = SOCKET(socket->socketDescriptor());
    if (s == INVALID_SOCKET)
        return;
    const DWORD idle = kKeepIdle;
    const DWORD interval = kKeepInterval;
    const DWORD probes = kKeepProbes;
    const DWORD retransmitFor = kUserTimeout; // seconds
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char *>(&idle), sizeof idle);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char *>(&interval), sizeof interval);
    ::setsockopt(s, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char *>(&probes), sizeof probes);
    ::setsockopt(s, IPPROTO_TCP, TCP_MAXRT, reinterpret_cast<const char *>(&retransmitFor), sizeof retransmitFor);
#endif
}
}

SocketDevice::~SocketDevice()
{
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        delete m_socket;
    }
}

QString SocketDevice::describe(const QTcpSocket &socket)
{
    return describe(socket.error(), socket.errorString());
}

QString SocketDevice::describe(QAbstractSocket::SocketError error, const QString &qtText)
{
    // The system's own words, where Qt has its own wording for them.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return QStringLiteral("Connection refused");
    case QAbstractSocket::RemoteHostClosedError: return QStringLiteral("Connection closed by the peer");
    case QAbstractSocket::HostNotFoundError: return QStringLiteral("Host not found");
    case QAbstractSocket::SocketTimeoutError: return QStringLiteral("Connection timed out");
    case QAbstractSocket::AddressInUseError: return QStringLiteral("Address already in use");
    case QAbstractSocket::SocketAddressNotAvailableError: return QStringLiteral("Cannot assign requested address");
    case QAbstractSocket::SocketAccessError: return QStringLiteral("Permission denied");
    default: return qtText;
    }
}

bool SocketDevice::applyLine(const LineSettings &, int, QString *)
{
    return true;
}

void SocketDevice::attach(QTcpSocket *socket)
{
    detach();
    m_socket = socket;
    socket->setParent(this);
    m_lostPosted = false;
    m_userWrite = false;
    m_broken = false;
    m_goneReason.clear();
    keepAlive(socket);
    // Unlike readyRead, this one comes again while a receiver of our readyRead sits in a
    // nested event loop, so what arrives meanwhile is still taken in and announced.
    connect(socket, &QTcpSocket::channelReadyRead, this, &SocketDevice::drain);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (!m_userWrite || !m_socket || m_socket->bytesToWrite() > 0)
            return;
        m_userWrite = false;
        Q_EMIT bytesWritten();
    });
    const auto lost = [this, socket] {
        // Both the error and the disconnect come; closing inside either is unsafe.
        // The loss is of this socket only: another may have taken its place since.
        if (socket != m_socket)
            return;
        if (m_goneReason.isEmpty())
            m_goneReason = describe(*socket);
        postLost();
    };
    connect(socket, &QTcpSocket::disconnected, this, lost);
    connect(socket, &QTcpSocket::errorOccurred, this, [lost, socket](QAbstractSocket::SocketError error) {
        // A look for waiting bytes that found none says so as a timeout: no loss.
        if (error != QAbstractSocket::SocketTimeoutError || socket->state() != QAbstractSocket::ConnectedState)
            lost();
    });
    // What came with the connection before anyone listened.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SocketDevice::drain, Qt::QueuedConnection);
}

void SocketDevice::postLost()
{
    if (m_lostPosted)
        return;
    m_lostPosted = true;
    QMetaObject::invokeMethod(this, [this, which = QPointer<QTcpSocket>(m_socket)] {
        m_lostPosted = false;
        if (which && which == m_socket)
            onLost();
    }, Qt::QueuedConnection);
}

void SocketDevice::giveUp(const QString &reason)
{
    // Called from inside the socket's notification: the connection goes from the loop.
    if (m_broken || !m_socket)
        return;
    m_broken = true;
    m_goneReason = reason;
    postLost();
}

void SocketDevice::detach()
{
    if (!m_socket)
        return;
    const Busy busy(*this);
    // Everything the kernel holds for us is read in first, however many reads it takes.
    while (m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->waitForReadyRead(0))
        drain();
    drain();
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
    m_userWrite = false;
}

void SocketDevice::pullWaiting()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->waitForReadyRead(0);
    drain();
}

void SocketDevice::onLost()
{
    drain();
    peerLost();
}

void SocketDevice::drain()
{
    // Exactly what is buffered: readAll() would allocate a whole read chunk and copy.
    if (m_socket && m_socket->bytesAvailable() > 0)
        received(m_socket->read(m_socket->bytesAvailable()));
}

void SocketDevice::keep(const QByteArray &data)
{
    if (data.isEmpty())
        return;
    m_in += data;
    Q_EMIT readyRead();
}

QByteArray SocketDevice::peek(qint64 maxBytes)
{
    return m_in.left(maxBytes);
}

QByteArray SocketDevice::readAll()
{
    drain();
    QByteArray out = std::move(m_in);
    m_in.clear();
    return out;
}

bool SocketDevice::write(const QByteArray &bytes, QString *why)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState) {
        *why = QStringLiteral("not connected");
        return false;
    }
    const QByteArray wire = encode(bytes);
    if (m_socket->write(wire) != wire.size()) {
        *why = describe(*m_socket);
        return false;
    }
    m_userWrite = true;
    m_socket->flush();
    return true;
}

void SocketDevice::sendRaw(const QByteArray &bytes)
{
    if (!m_socket || m_broken || bytes.isEmpty())
        return;
    // A peer that sends and never reads would have its replies pile up without end.
    if (m_socket->bytesToWrite() + bytes.size() > kMostUnreadReplies) {
        giveUp(QStringLiteral("the peer does not read what is sent to it"));
        return;
    }
    m_socket->write(bytes);
}

qint64 SocketDevice::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}
