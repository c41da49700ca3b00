#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// The largest gap between two passes of the event loop while it lives: a precise
// timer of 1 ms that notes how long each wait really took. Each pass may also run
// a probe, for what has to be looked at between two events.
class LoopGap : public QObject
{
public:
    explicit LoopGap(std::function<void()> probe = {})
        : m_probe(std::move(probe))
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_largestMs = qMax(m_largestMs, m_sinceLast.restart());
            if (m_probe)
                m_probe();
        });
        m_sinceLast.start();
        m_timer.start();
    }

    qint64 largestMs() const { return m_largestMs; }

private:
    std::function<void()> m_probe;
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_largestMs = 0;
};
