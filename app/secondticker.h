#pragma once

#include "dayclock.h"

#include <QObject>
#include <QTimer>

// One wake-up a second for all of the window's once-a-second work, a few
// milliseconds after the clock's second turns: a new second shows as it begins,
// and the clock, both status lines and the capture's tick share one pass of the
// event loop instead of a timer each.
class SecondTicker : public QObject
{
    Q_OBJECT

public:
    explicit SecondTicker(DayClock::Source clock, QObject *parent = nullptr);

    void start();
    bool isActive() const { return m_timer.isActive(); }
    // Milliseconds until the next tick, as armed now.
    int remaining() const { return m_timer.remainingTime(); }

Q_SIGNALS:
    void tick();

private:
    void arm();

    DayClock::Source m_clock;
    QTimer m_timer;
};
