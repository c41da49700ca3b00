#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// The longest the thread's event loop went without running a short timer: how
// long the window froze while something ran. Measures from start() on.
class EventLoopGap : public QObject
{
public:
    static constexpr int kTickMs = 10; // milliseconds between the timer's runs

    EventLoopGap()
    {
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }
    void start()
    {
        m_largest = 0;
        m_since.start();
        m_timer.start();
    }
    // Milliseconds, counting the gap still open now.
    qint64 largest() const { return qMax(m_largest, m_since.isValid() ? m_since.elapsed() : 0); }

private:
    void tick()
    {
        m_largest = qMax(m_largest, m_since.restart());
    }

    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largest = 0;
};
