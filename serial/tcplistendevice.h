#pragma once

#include "deviceaddress.h"
#include "socketdevice.h"

#include <QElapsedTimer>

#include <memory>

class QTcpServer;

// tcp-listen://ADDRESS:PORT[?from=ADDRESS]: listens and takes the phone system's
// connection (send mode). One peer at a time. A new caller finds the one held
// finished once that one has hung up (its last bytes are read in first and kept),
// or given way once it has sent nothing for the idle limit; otherwise the new
// caller is refused and counted. With from= set every other address is refused.
// A peer that leaves is no fault: the next one is taken.
class TcpListenDevice : public SocketDevice
{
    Q_OBJECT

public:
    // idleLimit: milliseconds of silence after which the held peer gives way to a
    // new caller; 0 never.
    TcpListenDevice(const DeviceAddress &address, qint64 idleLimit, QObject *parent = nullptr);
    ~TcpListenDevice() override;

    Opening open(const LineSettings &line, int handshaking, QString *why) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes, QString *why) override;
    Callers callers() const override { return m_callers; }

protected:
    void received(const QByteArray &bytes) override;
    void peerLost() override;

private:
    void onNewConnection();
    bool allowed(const QTcpSocket &peer) const;
    // Whether the held peer keeps the line against a new caller.
    bool peerHolds();
    void take(QTcpSocket *peer);
    void refuse(QTcpSocket *peer);

    DeviceAddress m_address;
    qint64 m_idleLimit = 0;  // milliseconds
    std::unique_ptr<QTcpServer> m_server;
    QElapsedTimer m_heard;   // since the held peer last sent anything
    Callers m_callers;
};
