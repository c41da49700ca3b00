#pragma once

#include "deviceaddress.h"
#include "settingsstring.h"
#include "socketdevice.h"

#include <QPointer>
#include <QTimer>

#include <QTcpSocket>

// tcp://HOST:PORT: a connection to a phone system in listen mode or to a device
// server's raw TCP port. The bytes pass unchanged both ways. Connecting never
// blocks: open() is Pending until the connection is up or has failed, and a
// reconnect's attempt says opened() once it gets through. What a connection
// brings is kept from its first byte, also when it closes before anyone reads.
class TcpClientDevice : public SocketDevice
{
    Q_OBJECT

public:
    explicit TcpClientDevice(const DeviceAddress &address, QObject *parent = nullptr);
    ~TcpClientDevice() override;

    Opening open(const LineSettings &line, int handshaking, QString *why) override;
    bool reopen(const LineSettings &line, int handshaking) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    QString endpoint() const override { return m_address.endpoint(); }

protected:
    // The connection is up; what the protocol sends first goes here.
    virtual void connected(const LineSettings &line, int handshaking);
    void peerLost() override;

private:
    enum class Purpose { Open, Reopen };
    void startAttempt(Purpose purpose, const LineSettings &line, int handshaking);
    void onAttemptConnected();
    void onAttemptFailed(const QString &reason);
    void finishAttempt(quint64 attempt);
    void dropAttempt();

    static constexpr int kConnectWait = 5000; // milliseconds before a connect counts as failed
    DeviceAddress m_address;
    bool m_open = false;
    QPointer<QTcpSocket> m_attempt; // a connect under way
    QTimer m_attemptTimer;          // its deadline
    Purpose m_purpose = Purpose::Open;
    quint64 m_attemptNumber = 0;    // a finish posted for an earlier attempt does nothing
    LineSettings m_line;
    int m_handshaking = 0;
};
