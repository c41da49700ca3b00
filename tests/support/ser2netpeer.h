#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real serial device server: ser2net, started with a configuration of its own,
// bridging a device (a pseudo-terminal's slave) to a raw TCP accepter and a
// telnet(rfc2217) accepter on 127.0.0.1. Stopped and started again on the same ports.
class Ser2netPeer
{
public:
    explicit Ser2netPeer(const QString &device);
    ~Ser2netPeer();
    Ser2netPeer(const Ser2netPeer &) = delete;
    Ser2netPeer &operator=(const Ser2netPeer &) = delete;

    // Starts ser2net and waits until both accepters take connections; false with errorString().
    bool start();
    // Stops it and waits until it has gone.
    void stop();
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }
    // True while ser2net holds the device open: it opens it only when a client
    // connects, and what the far end writes before that may be flushed.
    bool hasDeviceOpen() const;
    QString errorString() const { return m_error; }

    quint16 rawPort() const { return m_rawPort; }
    quint16 telnetPort() const { return m_telnetPort; }
    QString rawAddress() const { return QStringLiteral("tcp://127.0.0.1:%1").arg(m_rawPort); }
    QString rfc2217Address() const { return QStringLiteral("rfc2217://127.0.0.1:%1").arg(m_telnetPort); }

    // A TCP port on 127.0.0.1 nothing listens on right now.
    static quint16 freePort();
    static QString program();

private:
    bool accepts(quint16 port) const;

    QString m_device;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_rawPort = 0;
    quint16 m_telnetPort = 0;
    QString m_error;
};
