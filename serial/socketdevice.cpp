#include "socketdevice.h"

#include <QTcpSocket>

SocketDevice::~SocketDevice()
{
    delete m_link.data();
}

bool SocketDevice::applyLine(const LineSettings &, int, QString *)
{
    return true;
}

void SocketDevice::attach(QTcpSocket *socket)
{
    detach();
    m_goneReason.clear();
    m_link = new TcpConnection(socket, this);
    connect(m_link, &TcpConnection::received, this, [this](const QByteArray &bytes) { received(bytes); });
    connect(m_link, &TcpConnection::written, this, &PortDevice::bytesWritten);
    connect(m_link, &TcpConnection::lost, this, &SocketDevice::onLost);
}

void SocketDevice::detach()
{
    if (!m_link)
        return;
    const Busy busy(*this);
    // Its last bytes are read in first, within a bound.
    m_link->finish();
    if (!m_link)
        return;
    TcpConnection *link = m_link;
    m_link = nullptr;
    disconnect(link, nullptr, this, nullptr);
    // Perhaps inside its own notification.
    link->deleteLater();
}

void SocketDevice::pullWaiting()
{
    if (m_link)
        m_link->pullWaiting();
}

void SocketDevice::onLost()
{
    if (!m_link)
        return;
    m_goneReason = m_link->reason();
    m_link->drain();
    peerLost();
}

void SocketDevice::giveUp(const QString &reason)
{
    if (m_link)
        m_link->giveUp(reason);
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
    if (m_link)
        m_link->drain();
    QByteArray out = std::move(m_in);
    m_in.clear();
    return out;
}

bool SocketDevice::write(const QByteArray &bytes, QString *why)
{
    if (!m_link) {
        *why = QStringLiteral("not connected");
        return false;
    }
    return m_link->write(encode(bytes), why);
}

void SocketDevice::sendRaw(const QByteArray &bytes)
{
    if (m_link)
        m_link->sendRaw(bytes);
}

qint64 SocketDevice::bytesToWrite() const
{
    return m_link ? m_link->bytesToWrite() : 0;
}
