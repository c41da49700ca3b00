/*
 * Translates parsed line settings and a handshaking mode into DCB fields, and driver flag words
 * into counters and modem lines. It calls no system function, so the mapping does not depend on
 * the platform it runs on. fromLine() fills a local state and copies it to *out only at the end,
 * so a refused line leaves the caller's state untouched.
 */
#include "commstate.h"

#include "settingsstring.h"

bool CommState::fromLine(const LineSettings &line, int handshaking, CommState *out, QString *why)
{
    // The limits of the Windows serial driver, said plainly rather than left to its
    // "The parameter is incorrect".
    if (line.dataBits < 5) {
        *why = QStringLiteral("%1 data bits are not supported on this platform").arg(line.dataBits);
        return false;
    }
    if (line.stopBits == QLatin1String("1.5") && line.dataBits != 5) {
        *why = QStringLiteral("1.5 stop bits go only with 5 data bits");
        return false;
    }
    if (line.stopBits == QLatin1String("2") && line.dataBits == 5) {
        *why = QStringLiteral("2 stop bits do not go with 5 data bits; use 1.5");
        return false;
    }
    if (handshaking < 0 || handshaking > 3) {
        *why = QStringLiteral("Invalid handshaking mode %1").arg(handshaking);
        return false;
    }
    CommState s;
    s.baudRate = quint32(line.speed);
    s.byteSize = quint8(line.dataBits);
    switch (line.parity) {
    case 'o': s.parity = OddParity; break;
    case 'e': s.parity = EvenParity; break;
    case 'm': s.parity = MarkParity; break;
    case 's': s.parity = SpaceParity; break;
    // 'n' and any other letter mean no parity.
    default: s.parity = NoParity; break;
    }
    s.checkParity = s.parity != NoParity;
    // Any other text, "1" included, keeps the default of one stop bit.
    if (line.stopBits == QLatin1String("2"))
        s.stopBits = TwoStopBits;
    else if (line.stopBits == QLatin1String("1.5"))
        s.stopBits = OneAndHalfStopBits;
    // Mode 3 is in both tests, so it turns on Xon/Xoff and RTS/CTS together.
    const bool software = handshaking == 1 || handshaking == 3;
    const bool hardware = handshaking == 2 || handshaking == 3;
    s.xonXoffOut = software;
    s.xonXoffIn = software;
    s.ctsFlow = hardware;
    // RTS stays raised without hardware handshaking: many devices send only while it is.
    s.rts = hardware ? RtsHandshake : RtsEnable;
    *out = s;
    return true;
}

namespace CommBits {
// A set flag adds one however many errors lie behind it: 0x0018 raises brk and frame by one each.
// The monitor compares for inequality, so a count that wraps to 0 still shows as a change.
LineCounters counted(LineCounters counts, quint32 errorFlags)
{
    counts.brk += (errorFlags & kBreak) ? 1 : 0;
    counts.frame += (errorFlags & kFrame) ? 1 : 0;
    counts.overrun += (errorFlags & kOverrun) ? 1 : 0;
    counts.bufOverrun += (errorFlags & kRxOver) ? 1 : 0;
    counts.parity += (errorFlags & kRxParity) ? 1 : 0;
    return counts;
}

ModemLines modemLines(quint32 statusFlags)
{
    ModemLines lines;
    lines.cts = statusFlags & kCtsOn;
    lines.dsr = statusFlags & kDsrOn;
    lines.cd = statusFlags & kRlsdOn;
    lines.ri = statusFlags & kRingOn;
    return lines;
}
}
