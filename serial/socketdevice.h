#pragma once

#include "portdevice.h"
#include "tcpconnection.h"

#include <QPointer>

class QTcpSocket;

// What the TCP client transports share: one connection at a time (TcpConnection),
// the bytes it brought kept until they are read, writes with their "have left"
// signal.
class SocketDevice : public PortDevice
{
    Q_OBJECT

public:
    using PortDevice::PortDevice;
    ~SocketDevice() override;

    // Raw TCP has no line: every valid settings string is accepted, as on a pty.
    bool applyLine(const LineSettings &line, int handshaking, QString *why) override;
    qint64 bytesAvailable() const override { return m_in.size(); }
    QByteArray peek(qint64 maxBytes) override;
    QByteArray readAll() override;
    void pullWaiting() override;
    bool write(const QByteArray &bytes, QString *why) override;
    qint64 bytesToWrite() const override;
    QString goneReason() const override { return m_goneReason; }

protected:
    // Takes the connected socket over.
    void attach(QTcpSocket *socket);
    // Lets the connection go, keeping what it brought.
    void detach();
    const QTcpSocket *socket() const { return m_link ? &m_link->socket() : nullptr; }
    bool hasSocket() const { return m_link != nullptr; }
    // Sends bytes as they are, for protocol replies; a peer that leaves too many
    // unread is given up.
    void sendRaw(const QByteArray &bytes);
    // The peer is broken: its connection goes, from the event loop, with the reason.
    void giveUp(const QString &reason);
    // Keeps bytes that arrived for reading.
    void keep(const QByteArray &data);

    // Bytes off the wire; the default keeps them all.
    virtual void received(const QByteArray &bytes) { keep(bytes); }
    // Data for the wire; the default sends it as it is.
    virtual QByteArray encode(const QByteArray &data) { return data; }
    // The peer went away; the default reports the device gone.
    virtual void peerLost() { Q_EMIT gone(); }

private:
    void onLost();

    QPointer<TcpConnection> m_link;
    QByteArray m_in;      // received, not yet read
    QString m_goneReason; // why the last connection ended
};
