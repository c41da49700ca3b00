#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>

// Milliseconds on a clock that never jumps, for how long the line has been quiet;
// tests hand in a clock of their own and move it on by hours at once.
namespace MonotonicClock {
using Source = std::function<qint64()>;

inline Source system()
{
    QElapsedTimer started;
    started.start();
    return [started] { return started.elapsed(); };
}
}
