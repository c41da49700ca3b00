#pragma once

#include <QString>

// One alarm raised or cleared, as the notification and the alert command tell it.
struct AlarmEvent
{
    enum class Kind { QuietLine, RecordsAgain, Holding, Dropping, CaptureAgain, DeviceGone, DeviceBack };

    Kind kind = Kind::QuietLine;
    QString detail; // one sentence for people

    // The event's name for the alert command: "quiet-line", "records-again"...
    QString name() const;
    // True for an alarm, false for the notice that clears one.
    bool raises() const;
    // The notification's title.
    QString summary() const;
};
