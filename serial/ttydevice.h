#pragma once

#include <QString>
#include <QtGlobal>

// Small facts about a tty device that QSerialPort does not tell.
namespace TtyDevice {
// A pseudo-terminal slave has no line: it ignores data bits and parity.
bool isPseudoTerminal(const QString &path);
// True when the device behind an open handle has hung up (far end closed, adapter pulled).
bool hasHungUp(qintptr handle);
// Adds software flow control on top of the hardware flow QSerialPort has set,
// for the Xon/RTS handshaking QSerialPort cannot express. False on failure.
bool addSoftwareFlow(qintptr handle);
}
