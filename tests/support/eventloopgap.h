#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest the event loop of the thread that makes it went without running a short
// timer: a freeze shows as one long gap while a hostile peer does its worst. Measures from
// its making, or from start() again. Each tick may also run a probe, for what has to be
// looked at between two events.
class EventLoopGap : public QObject
{
public:
    static constexpr int kTickMs = 5; // milliseconds between ticks

    explicit EventLoopGap(std::function<void()> probe = {})
        : m_probe(std::move(probe))
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(kTickMs);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_largestMs = std::max(m_largestMs, m_since.restart());
            if (m_probe)
                m_probe();
        });
        start();
    }
    void start()
    {
        m_largestMs = 0;
        m_since.start();
        m_tick.start();
    }
    // Milliseconds; the time since the last tick counts too, so a freeze still going on shows.
    qint64 largestMs() const { return std::max(m_largestMs, m_since.elapsed()); }

private:
    std::function<void()> m_probe;
    QTimer m_tick;
    QElapsedTimer m_since;
    qint64 m_largestMs = 0;
};
