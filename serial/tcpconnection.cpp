#include "tcpconnection.h"

#include <QTcpSocket>

#include <utility>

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
// Data of ours a peer leaves unread beyond what the system holds: keystrokes never
// come near it, so past it the peer does not read.
constexpr qint64 kMostUnsentBytes = 1024 * 1024; // bytes
// What a last read takes in at most: more than any record a peer that hung up left
// behind, and the end of it for a peer that keeps on sending.
constexpr qint64 kMostFinalBytes = 1024 * 1024; // bytes

const QString kDoesNotRead = QStringLiteral("the peer does not read what is sent to it");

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

TcpConnection::TcpConnection(QTcpSocket *socket, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
{
    socket->setParent(this);
    keepAlive(socket);
    // Unlike readyRead, this one comes again while a receiver of what we hand on sits
    // in a nested event loop, so what arrives meanwhile is still taken in.
    connect(socket, &QTcpSocket::channelReadyRead, this, &TcpConnection::drain);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (!m_userWrite || m_socket->bytesToWrite() > 0)
            return;
        m_userWrite = false;
        Q_EMIT written();
    });
    // Both the error and the disconnect come; dropping the socket inside either is unsafe.
    connect(socket, &QTcpSocket::disconnected, this, &TcpConnection::onLost);
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        // A look for waiting bytes that found none says so as a timeout: no loss.
        if (error != QAbstractSocket::SocketTimeoutError || m_socket->state() != QAbstractSocket::ConnectedState)
            onLost();
    });
    // What came with the connection before anyone listened.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &TcpConnection::drain, Qt::QueuedConnection);
}

TcpConnection::~TcpConnection()
{
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

QString TcpConnection::describe(QAbstractSocket::SocketError error, const QString &qtText)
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

bool TcpConnection::isConnected() const
{
    return !m_finished && m_socket->state() == QAbstractSocket::ConnectedState;
}

void TcpConnection::onLost()
{
    if (m_reason.isEmpty())
        m_reason = describe(m_socket->error(), m_socket->errorString());
    postLost();
}

void TcpConnection::postLost()
{
    if (std::exchange(m_lostPosted, true))
        return;
    QMetaObject::invokeMethod(this, [this] {
        if (!m_finished)
            Q_EMIT lost();
    }, Qt::QueuedConnection);
}

void TcpConnection::giveUp(const QString &reason)
{
    // Called from inside the socket's notification: the connection goes from the loop.
    if (m_broken || m_finished)
        return;
    m_broken = true;
    m_reason = reason;
    postLost();
}

void TcpConnection::drain()
{
    // Exactly what is buffered: readAll() would allocate a whole read chunk and copy.
    if (!m_finished && m_socket->bytesAvailable() > 0)
        Q_EMIT received(m_socket->read(m_socket->bytesAvailable()));
}

void TcpConnection::pullWaiting()
{
    if (isConnected() && !m_broken)
        m_socket->waitForReadyRead(0);
    drain();
}

void TcpConnection::finish()
{
    if (m_finished)
        return;
    drain();
    // What the system holds is read in, the last record of a peer that hung up with
    // it; a peer given up, or one that keeps sending past the bound, is not waited on.
    qint64 taken = 0;
    while (!m_broken && taken < kMostFinalBytes && isConnected() && m_socket->waitForReadyRead(0)) {
        taken += m_socket->bytesAvailable();
        drain();
    }
    drain();
    m_finished = true;
    m_userWrite = false;
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}

bool TcpConnection::write(const QByteArray &bytes, QString *why)
{
    if (!isConnected()) {
        *why = QStringLiteral("not connected");
        return false;
    }
    if (m_socket->bytesToWrite() + bytes.size() > kMostUnsentBytes) {
        *why = kDoesNotRead;
        return false;
    }
    if (m_socket->write(bytes) != bytes.size()) {
        *why = describe(m_socket->error(), m_socket->errorString());
        return false;
    }
    m_userWrite = true;
    m_socket->flush();
    return true;
}

void TcpConnection::sendRaw(const QByteArray &bytes)
{
    if (m_broken || !isConnected() || bytes.isEmpty())
        return;
    // A peer that sends and never reads would have its replies pile up without end.
    if (m_socket->bytesToWrite() + bytes.size() > kMostUnreadReplies) {
        giveUp(kDoesNotRead);
        return;
    }
    m_socket->write(bytes);
}

qint64 TcpConnection::bytesToWrite() const
{
    return m_finished ? 0 : m_socket->bytesToWrite();
}
