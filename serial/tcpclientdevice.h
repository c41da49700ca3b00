#pragma once

#include "deviceaddress.h"
#include "socketdevice.h"

#include <QDeadlineTimer>
#include <QPointer>

#include <QTcpSocket>

// tcp://HOST:PORT: a connection to a phone system in listen mode or to a device
// server's raw TCP port. The bytes pass unchanged both ways.
class TcpClientDevice : public SocketDevice
{
    Q_OBJECT

public:
    explicit TcpClientDevice(const DeviceAddress &address, QObject *parent = nullptr);
    ~TcpClientDevice() override;

    bool open(const LineSettings &line, int handshaking, QString *why) override;
    bool reopen(const LineSettings &line, int handshaking) override;
    void close() override;
    bool isOpen() const override { return m_open; }

protected:
    // The connection is up; what the protocol sends first goes here.
    virtual void connected(const LineSettings &line, int handshaking);
    void peerLost() override;

private:
    // The connection is up: the socket becomes the device's and the protocol starts.
    void take(QTcpSocket *socket, const LineSettings &line, int handshaking);
    void dropAttempt();

    static constexpr int kConnectWait = 5000; // milliseconds before a connect counts as failed
    DeviceAddress m_address;
    bool m_open = false;
    QPointer<QTcpSocket> m_attempt; // a reconnect under way
    QDeadlineTimer m_attemptDeadline;
};
