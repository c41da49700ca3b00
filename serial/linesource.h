#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

// The modem status lines of a serial device.
struct ModemLines
{
    bool cts = false;
    bool dsr = false;
    bool cd = false;
    bool ri = false;
};

// The driver's running counts of line errors.
struct LineCounters
{
    quint32 brk = 0;
    quint32 frame = 0;
    quint32 overrun = 0;
    quint32 bufOverrun = 0;
    quint32 parity = 0;
};

// What the line monitor reads from a device. The device's own implementation asks
// the driver; tests feed changes through another one, since a pseudo-terminal has
// no modem lines and no line errors.
class LineSource
{
public:
    virtual ~LineSource() = default;
    // False when the device cannot tell (a pseudo-terminal, a driver without it).
    virtual bool readModemLines(ModemLines *lines) = 0;
    virtual bool readCounters(LineCounters *counters) = 0;
};

// The source for an open tty's file descriptor (Unix; a Windows device keeps its own).
std::unique_ptr<LineSource> createDeviceLineSource(qintptr handle);

// Where a device's modem lines and error counters are read once it is open; tests
// put their own source in.
using LineSourceFactory = std::function<std::unique_ptr<LineSource>(qintptr handle)>;
