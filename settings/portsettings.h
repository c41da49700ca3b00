#pragma once

#include <QString>

#include <functional>

class FailureRecord;
class MSComm;
class SettingsStore;
struct ModTarvel;

// The stored record: "Settings", "CommPort", "Handshaking", "Echo" under "Properties",
// shared by both channels, and each channel's own "Settings", "CommPort",
// "Handshaking" and "OpenAtStart" under "Channel1" or "Channel2".
namespace PortSettings {
enum class Outcome { GoOn, Stop };
// What a failure does to the rest of the restore: the window's load stops at it; the
// capture service says it and goes on with the next key, the port keeping its default.
enum class OnFailure { Stop, GoOn };
// Shows a failure found in continue-on-error mode, with the exclamation icon, and returns once
// it is answered: the window's box, or whatever the caller shows instead.
using FailureBox = std::function<void(const QString &description)>;

// The section of a channel's own record: "Channel1" for channel 1, "Channel2" for channel 2.
QString channelSection(int channel);

// Applies the channel's record to the port inside the caller's continue-on-error
// mode: its own section when that holds any of the port's keys, else the shared
// record. "Echo" comes from the shared record. On Stop it has handed the failure to
// showFailure (none: not shown). With OnFailure::GoOn each failure is handed over as
// "[Section] Key: description" and the restore goes on.
Outcome RestorePortSettings(MSComm &port, const QString &channelSection, ModTarvel &mod, FailureRecord &failures,
                            SettingsStore &store, const FailureBox &showFailure,
                            OnFailure onFailure = OnFailure::Stop);
// Writes the shared record and the channel's own from the port and EchoOn.
void SavePortSettings(const MSComm &port, const QString &channelSection, const ModTarvel &mod,
                      SettingsStore &store);

// "OpenAtStart" of the channel's section; absent or not a flag counts as false.
bool openAtStart(const SettingsStore &store, const QString &channelSection);
void setOpenAtStart(SettingsStore &store, const QString &channelSection, bool open);
}
