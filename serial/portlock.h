#pragma once

#include <QString>

// The lock files serial ports are claimed with on Linux (LCK..<name>, holding the
// process id, as QSerialPort and the uucp tools write them): who holds a device.
namespace PortLock {
// "tarvel-capture (process 1234)" when a live process other than this one holds the
// device's lock; empty when none does or it cannot be told.
QString holder(const QString &devicePath);
}
