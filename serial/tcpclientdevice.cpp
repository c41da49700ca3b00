#include "tcpclientdevice.h"

#include <QTcpSocket>

TcpClientDevice::TcpClientDevice(const DeviceAddress &address, QObject *parent)
    : SocketDevice(parent)
    , m_address(address)
{
}

TcpClientDevice::~TcpClientDevice()
{
    dropAttempt();
}

bool TcpClientDevice::open(const LineSettings &line, int handshaking, QString *why)
{
    dropAttempt();
    auto *socket = new QTcpSocket(this);
    socket->connectToHost(m_address.host, m_address.port);
    // The user asked for it and waits for the answer; a refusal comes at once.
    if (!socket->waitForConnected(kConnectWait)) {
        *why = QStringLiteral("Cannot connect to %1: %2").arg(m_address.endpoint(), describe(*socket));
        socket->abort();
        delete socket;
        return false;
    }
    take(socket, line, handshaking);
    return true;
}

bool TcpClientDevice::reopen(const LineSettings &line, int handshaking)
{
    // Never blocks: an attempt is started, and a later call finds it connected.
    if (m_attempt) {
        const auto state = m_attempt->state();
        if (state == QAbstractSocket::ConnectedState) {
            QTcpSocket *socket = m_attempt;
            m_attempt = nullptr;
            take(socket, line, handshaking);
            return true;
        }
        if (state != QAbstractSocket::UnconnectedState && !m_attemptDeadline.hasExpired())
            return false;
        dropAttempt();
    }
    m_attempt = new QTcpSocket(this);
    m_attemptDeadline = QDeadlineTimer(kConnectWait);
    m_attempt->connectToHost(m_address.host, m_address.port);
    return false;
}

void TcpClientDevice::take(QTcpSocket *socket, const LineSettings &line, int handshaking)
{
    attach(socket);
    m_open = true;
    connected(line, handshaking);
}

void TcpClientDevice::dropAttempt()
{
    if (!m_attempt)
        return;
    QTcpSocket *socket = m_attempt;
    m_attempt = nullptr;
    socket->abort();
    socket->deleteLater();
}

void TcpClientDevice::close()
{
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
