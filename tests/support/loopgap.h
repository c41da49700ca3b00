#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>

// The longest the event loop went without a turn while this lives: a timer asks for
// a turn every few milliseconds and notes how long each one was in coming.
class LoopGap : public QObject
{
public:
    LoopGap()
    {
        m_timer.setInterval(kTickMs);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_largestMs = std::max(m_largestMs, m_since.restart());
        });
        m_since.start();
        m_timer.start();
    }
    // Also counts a gap still running now.
    qint64 largestMs() const { return std::max(m_largestMs, m_since.elapsed()); }

private:
    static constexpr int kTickMs = 5;
    QTimer m_timer;
    QElapsedTimer m_since;
    qint64 m_largestMs = 0;
};
