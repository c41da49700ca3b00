#pragma once

#include "linesource.h"

#include <QString>
#include <QtGlobal>

struct LineSettings;

// The parts of a Windows device control block (DCB) this program sets, and the bits
// of ClearCommError and GetCommModemStatus it reads, spelled out here so that the
// mapping from settings string and handshaking mode is plain code, tested on every
// platform. The values are the Win32 API's own.
struct CommState
{
    enum Parity : quint8 { NoParity = 0, OddParity = 1, EvenParity = 2, MarkParity = 3, SpaceParity = 4 };
    enum StopBits : quint8 { OneStopBit = 0, OneAndHalfStopBits = 1, TwoStopBits = 2 };
    enum RtsControl : quint8 { RtsDisable = 0, RtsEnable = 1, RtsHandshake = 2 };

    quint32 baudRate = 9600; // bits per second
    quint8 byteSize = 8;     // data bits
    Parity parity = NoParity;
    StopBits stopBits = OneStopBit;
    bool checkParity = false; // fParity
    bool ctsFlow = false;     // fOutxCtsFlow: hold sending while CTS is low
    RtsControl rts = RtsEnable;
    bool xonXoffOut = false;  // fOutX: stop sending at Xoff from the far end
    bool xonXoffIn = false;   // fInX: send Xoff when the input queue fills
    char xonChar = 0x11;
    char xoffChar = 0x13;

    // The state a settings string and a handshaking mode (0 none, 1 Xon/Xoff,
    // 2 RTS, 3 Xon/RTS) ask for; false with the reason in *why for a line the
    // serial driver refuses.
    static bool fromLine(const LineSettings &line, int handshaking, CommState *out, QString *why);
};

namespace CommBits {
// ClearCommError's error flags (CE_*).
constexpr quint32 kRxOver = 0x0001;   // receive queue overflow
constexpr quint32 kOverrun = 0x0002;  // the UART's own buffer overran
constexpr quint32 kRxParity = 0x0004;
constexpr quint32 kFrame = 0x0008;
constexpr quint32 kBreak = 0x0010;
// GetCommModemStatus's line flags (MS_*).
constexpr quint32 kCtsOn = 0x0010;
constexpr quint32 kDsrOn = 0x0020;
constexpr quint32 kRingOn = 0x0040;
constexpr quint32 kRlsdOn = 0x0080; // carrier detect

// The counts after one ClearCommError call that returned the error flags: each flag
// set counts one more of its error, so the line monitor reports it as an event.
LineCounters counted(LineCounters counts, quint32 errorFlags);
ModemLines modemLines(quint32 statusFlags);
}
