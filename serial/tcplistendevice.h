#pragma once

#include "chunkqueue.h"
#include "deviceaddress.h"
#include "portdevice.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class TcpConnection;

// tcp-listen://ADDRESS:PORT[?from=ADDRESS]: listens and takes the phone system's
// connections (send mode). Up to mostCallers at once, so a caller that holds a
// connection open never keeps another, which calls once per record, from getting
// through. Each caller's bytes come out as chunks of their own, never glued to
// another's. With the house full, a caller that hung up (its last bytes read in and
// kept) or one silent for the idle limit gives way to a new one; otherwise the new
// caller is refused and counted. With from= set every other address is refused.
// Typed bytes go to the newest caller. A caller that leaves is no fault.
class TcpListenDevice : public PortDevice
{
    Q_OBJECT

public:
    static constexpr int kDefaultMostCallers = 8;

    // idleLimit: milliseconds of silence after which a caller gives way to a new one
    // when the house is full; 0 never.
    TcpListenDevice(const DeviceAddress &address, qint64 idleLimit, int mostCallers = kDefaultMostCallers,
                    QObject *parent = nullptr);
    ~TcpListenDevice() override;

    Opening open(const LineSettings &line, int handshaking, QString *why) override;
    void close() override;
    bool isOpen() const override;
    bool applyLine(const LineSettings &line, int handshaking, QString *why) override;
    qint64 bytesAvailable() const override { return m_chunks.frontSize(); }
    QByteArray peek(qint64 maxBytes) override { return m_chunks.peekFront(maxBytes); }
    QByteArray readAll() override;
    void pullWaiting() override;
    bool write(const QByteArray &bytes, QString *why) override;
    qint64 bytesToWrite() const override;
    Callers callers() const override;

private:
    struct Caller
    {
        quint64 id = 0;
        QPointer<TcpConnection> link;
        QString endpoint;    // ADDRESS:PORT
        QElapsedTimer heard; // since it last sent anything
    };

    void onNewConnection();
    bool allowed(const QTcpSocket &peer) const;
    bool full() const { return int(m_held.size()) >= m_mostCallers; }
    // Lets callers that hung up go, then the longest silent past the idle limit.
    void makeRoom();
    // Whether the caller may still send: it has not hung up.
    static bool stillCalling(TcpConnection &link);
    void take(QTcpSocket *peer);
    void refuse(QTcpSocket *peer);
    void letGo(quint64 id);
    void onReceived(quint64 id, const QByteArray &bytes);
    void onLost(quint64 id);
    std::vector<Caller>::iterator find(quint64 id);

    DeviceAddress m_address;
    qint64 m_idleLimit = 0; // milliseconds
    int m_mostCallers = kDefaultMostCallers;
    std::unique_ptr<QTcpServer> m_server;
    std::vector<Caller> m_held; // oldest first
    ChunkQueue m_chunks;        // received, not yet read
    quint64 m_lastId = 0;
    qint64 m_refused = 0;
    QString m_lastRefused;
};
