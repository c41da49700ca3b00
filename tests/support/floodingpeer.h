#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <thread>

// A hostile device server on 127.0.0.1, on a thread of its own so it keeps sending
// while the test's event loop is held: it takes connections one after another and
// writes its pattern to each as fast as the socket takes it, never reading, until
// the connection is closed on it, it is stopped, or its time is up.
class FloodingPeer
{
public:
    FloodingPeer(const QByteArray &pattern, int floodForMs);
    ~FloodingPeer();
    FloodingPeer(const FloodingPeer &) = delete;
    FloodingPeer &operator=(const FloodingPeer &) = delete;

    bool isValid() const { return m_listener >= 0; }
    quint16 port() const { return m_port; }
    // Connections that were closed on it while it flooded them.
    int closedOnIt() const { return m_closedOnIt.load(); }
    // Connections that ran until its time was up.
    int outlasted() const { return m_outlasted.load(); }

private:
    void run(int floodForMs);
    void flood(int fd, qint64 untilMs);

    QByteArray m_pattern;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_closedOnIt { 0 };
    std::atomic<int> m_outlasted { 0 };
    std::thread m_thread;
};
