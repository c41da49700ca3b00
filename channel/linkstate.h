#pragma once

#include <QString>

// What both channels share: the stop flag of the polling loops and the texts of
// the last port notification of either channel.
struct LinkState
{
    bool StopPolling = false;
    QString EventText;
    QString ErrorText;
};
