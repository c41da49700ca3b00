#pragma once

#include "portdevice.h"

#include <QPointer>

#include <QTcpSocket>

// What the TCP transports share: one connected socket at a time, the bytes it
// brought kept until they are read, writes with their "have left" signal, and
// keepalive with a user timeout so a peer that died without a word is noticed
// within about a minute, also while data sent to it waits to be acknowledged.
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

    // The socket failure as the failure texts say it.
    static QString describe(const QTcpSocket &socket);
    static QString describe(QAbstractSocket::SocketError error, const QString &qtText);

protected:
    // Takes the connected socket over (keepalive on, no delay for keystrokes).
    void attach(QTcpSocket *socket);
    // Lets the socket go, keeping what it brought.
    void detach();
    QTcpSocket *socket() const { return m_socket; }
    bool hasSocket() const { return m_socket != nullptr; }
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
    void drain();
    void onLost();
    void postLost();

    QPointer<QTcpSocket> m_socket;
    QByteArray m_in;           // received, not yet read
    QString m_goneReason;      // why the last connection ended
    bool m_lostPosted = false;
    bool m_userWrite = false;  // data of ours waits to leave
    bool m_broken = false;     // given up: nothing more is sent
};
