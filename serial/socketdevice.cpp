#include "socketdevice.h"

#include <QTcpSocket>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {
// A peer silent for this long is probed; after the probes fail it counts as dead.
constexpr int kKeepIdle = 30;     // seconds
constexpr int kKeepInterval = 10; // seconds
constexpr int kKeepProbes = 3;

void keepAlive(QTcpSocket *socket)
{
    socket->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
#ifdef Q_OS_LINUX
    // The system's default waits two hours before the first probe.
    const int fd = int(socket->socketDescriptor());
    if (fd >= 0) {
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepIdle, sizeof kKeepIdle);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepInterval, sizeof kKeepInterval);
        ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepProbes, sizeof kKeepProbes);
    }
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
        if (m_lostPosted || socket != m_socket)
            return;
        m_lostPosted = true;
        QMetaObject::invokeMethod(this, [this, which = QPointer<QTcpSocket>(socket)] {
            m_lostPosted = false;
            if (which && which == m_socket)
                onLost();
        }, Qt::QueuedConnection);
    };
    connect(socket, &QTcpSocket::disconnected, this, lost);
    connect(socket, &QTcpSocket::errorOccurred, this, lost);
    // What came with the connection before anyone listened.
    if (socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &SocketDevice::drain, Qt::QueuedConnection);
}

void SocketDevice::detach()
{
    if (!m_socket)
        return;
    const Busy busy(*this);
    // What the kernel holds for us is read in first.
    SocketDevice::pullWaiting();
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
    if (m_socket && !bytes.isEmpty())
        m_socket->write(bytes);
}

qint64 SocketDevice::bytesToWrite() const
{
    return m_socket ? m_socket->bytesToWrite() : 0;
}
