#pragma once

#include "deviceaddress.h"
#include "socketdevice.h"

#include <memory>

class QTcpServer;

// tcp-listen://ADDRESS:PORT[?from=ADDRESS]: listens and takes the phone system's
// connection (send mode). One peer at a time: a new connection replaces the one
// held only when that one is dead, otherwise it is refused; with from= set every
// other address is refused. A peer that leaves is no fault: the next one is taken.
class TcpListenDevice : public SocketDevice
{
    Q_OBJECT

public:
    explicit TcpListenDevice(const DeviceAddress &address, QObject *parent = nullptr);
    ~TcpListenDevice() override;

    bool open(const LineSettings &line, int handshaking, QString *why) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes, QString *why) override;

protected:
    void peerLost() override;

private:
    void onNewConnection();
    bool allowed(const QTcpSocket &peer) const;
    bool peerAlive() const;

    DeviceAddress m_address;
    std::unique_ptr<QTcpServer> m_server;
};
