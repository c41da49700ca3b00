#pragma once

#include <QLatin1StringView>
#include <QString>

// What both channels share: the stop flag of the polling loops and the texts of
// the last port notification of either channel.
struct LinkState
{
    // The event text of a receive.
    static constexpr QLatin1StringView kReceive{ " Receive " };

    bool StopPolling = false;
    QString EventText;
    QString ErrorText;
};
