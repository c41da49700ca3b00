#pragma once

#include <QString>

class SettingsStore;

// The alarm's part of the store: "AlarmMinutes" in a channel's own section
// (0, absent or not a number: off) and the alert command, "Command" under "Alarm",
// the one program every channel's alarms run.
namespace AlarmSettings {
constexpr int kMaxMinutes = 24 * 60; // minutes

// The minutes, 0 for off; a value that is not a whole number from 0 to
// kMaxMinutes counts as off, with why when asked.
int minutes(const SettingsStore &store, const QString &channelSection, QString *why = nullptr);
void setMinutes(SettingsStore &store, const QString &channelSection, int minutes);

// The alert command's program; empty when none is set.
QString alertProgram(const SettingsStore &store);
}
