#include "secondticker.h"

namespace {
constexpr int kSecond = 1000;    // milliseconds
constexpr int kPastTheTurn = 3;  // milliseconds after the second turns, so its text is new
}

SecondTicker::SecondTicker(DayClock::Source clock, QObject *parent)
    : QObject(parent)
    , m_clock(std::move(clock))
{
    // Precise: a coarse timer may be moved by up to 5 %, before the turn of the second.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Armed again first, from the clock, so that the tick's own work and a late
        // wake-up do not shift the next one.
        arm();
        Q_EMIT tick();
    });
}

void SecondTicker::start()
{
    arm();
}

void SecondTicker::arm()
{
    const int intoSecond = m_clock().time().msec();
    m_timer.start(kSecond - intoSecond + kPastTheTurn);
}
