#pragma once

class FailureRecord;
class MSComm;
class QWidget;
class SettingsStore;
struct ModTarvel;

// The stored record: "Settings", "CommPort", "Handshaking", "Echo" under "Properties".
namespace PortSettings {
enum class Outcome { GoOn, Stop };

// Applies the record to the port inside the caller's continue-on-error mode; on
// Stop it has shown the failure message box (parent for the box).
Outcome RestorePortSettings(MSComm &port, ModTarvel &mod, FailureRecord &failures,
                            SettingsStore &store, QWidget *parent);
void SavePortSettings(const MSComm &port, const ModTarvel &mod, SettingsStore &store);
}
