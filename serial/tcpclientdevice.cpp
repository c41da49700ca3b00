#include "tcpclientdevice.h"

#include <QTcpSocket>

TcpClientDevice::TcpClientDevice(const DeviceAddress &address, QObject *parent)
    : SocketDevice(parent)
    , m_address(address)
{
    m_attemptTimer.setSingleShot(true);
    m_attemptTimer.setInterval(kConnectWait);
    connect(&m_attemptTimer, &QTimer::timeout, this,
            [this] { onAttemptFailed(TcpConnection::describe(QAbstractSocket::SocketTimeoutError, QString())); });
}

TcpClientDevice::~TcpClientDevice()
{
    dropAttempt();
}

PortDevice::Opening TcpClientDevice::open(const LineSettings &line, int handshaking, QString *)
{
    close();
    startAttempt(Purpose::Open, line, handshaking);
    return Opening::Pending;
}

bool TcpClientDevice::reopen(const LineSettings &line, int handshaking)
{
    // One attempt at a time; the one under way says opened() when it gets through.
    if (m_open)
        return true;
    if (!m_attempt && !hasSocket())
        startAttempt(Purpose::Reopen, line, handshaking);
    return false;
}

void TcpClientDevice::startAttempt(Purpose purpose, const LineSettings &line, int handshaking)
{
    dropAttempt();
    m_purpose = purpose;
    m_line = line;
    m_handshaking = handshaking;
    ++m_attemptNumber;
    auto *socket = new QTcpSocket(this);
    m_attempt = socket;
    connect(socket, &QTcpSocket::connected, this, &TcpClientDevice::onAttemptConnected);
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket] {
        if (socket == m_attempt)
            onAttemptFailed(TcpConnection::describe(socket->error(), socket->errorString()));
    });
    m_attemptTimer.start();
    socket->connectToHost(m_address.host, m_address.port);
}

void TcpClientDevice::onAttemptConnected()
{
    m_attemptTimer.stop();
    QTcpSocket *socket = m_attempt;
    m_attempt = nullptr;
    if (!socket)
        return;
    disconnect(socket, nullptr, this, nullptr);
    // Taken at once, so that what it brings is kept even if it closes straight after.
    attach(socket);
    connected(m_line, m_handshaking);
    QMetaObject::invokeMethod(this, [this, attempt = m_attemptNumber] { finishAttempt(attempt); },
                              Qt::QueuedConnection);
}

void TcpClientDevice::finishAttempt(quint64 attempt)
{
    if (attempt != m_attemptNumber || m_open || !hasSocket())
        return; // closed or started again meanwhile
    m_open = true;
    // A connection that has already ended is reported gone after its bytes.
    if (socket()->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, [this] {
            if (m_open)
                Q_EMIT gone();
        }, Qt::QueuedConnection);
    Q_EMIT opened();
}

void TcpClientDevice::onAttemptFailed(const QString &reason)
{
    m_attemptTimer.stop();
    if (!m_attempt)
        return;
    dropAttempt();
    if (m_purpose != Purpose::Open)
        return; // the next reconnect tick tries again
    const QString why = QStringLiteral("Cannot connect to %1: %2").arg(m_address.endpoint(), reason);
    // From the loop: this runs inside the socket's own notification.
    QMetaObject::invokeMethod(this, [this, why, attempt = m_attemptNumber] {
        if (attempt == m_attemptNumber && !m_open)
            Q_EMIT openFailed(why);
    }, Qt::QueuedConnection);
}

void TcpClientDevice::dropAttempt()
{
    m_attemptTimer.stop();
    if (!m_attempt)
        return;
    QTcpSocket *socket = m_attempt;
    m_attempt = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    socket->abort();
    socket->deleteLater();
}

void TcpClientDevice::close()
{
    ++m_attemptNumber;
    dropAttempt();
    detach();
    m_open = false;
}

void TcpClientDevice::connected(const LineSettings &, int)
{
}

void TcpClientDevice::peerLost()
{
    if (m_open)
        Q_EMIT gone();
}
