#pragma once

#include <QStringList>

// The COM ports Windows names right now (HKLM\HARDWARE\DEVICEMAP\SERIALCOMM, where
// every serial driver enters its ports), COM2 before COM10.
namespace Win32PortList {
QStringList names();
}
