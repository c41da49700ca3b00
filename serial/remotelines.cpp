/*
 * Decodes line state and modem state differently. An error bit gives its code on every report,
 * while a modem byte is compared with the one before it, kept until reset(), so notifications must
 * come in order of arrival.
 */
#include "remotelines.h"

#include "commcodes.h"

namespace {
// NOTIFY-MODEMSTATE bits.
constexpr quint8 kDeltaCts = 0x01;
constexpr quint8 kDeltaDsr = 0x02;
constexpr quint8 kRingEnded = 0x04; // trailing edge of a ring
constexpr quint8 kDeltaCd = 0x08;
constexpr quint8 kCts = 0x10;
constexpr quint8 kDsr = 0x20;
constexpr quint8 kRing = 0x40;
constexpr quint8 kCd = 0x80;
// NOTIFY-LINESTATE bits.
constexpr quint8 kOverrun = 0x02;
constexpr quint8 kParity = 0x04;
constexpr quint8 kFraming = 0x08;
constexpr quint8 kBreak = 0x10;
}

QList<int> RemoteLines::codesFor(const TelnetCodec::Notification &n)
{
    QList<int> codes;
    const quint8 s = n.state;
    if (n.command == TelnetCodec::NotifyLineState) {
        if (s & kBreak)
            codes << CommCodes::ErBreak;
        if (s & kFraming)
            codes << CommCodes::ErFrame;
        if (s & kOverrun)
            codes << CommCodes::ErOverrun;
        if (s & kParity)
            codes << CommCodes::ErRxParity;
        return codes;
    }
    if (n.command != TelnetCodec::NotifyModemState)
        return codes;
    // The first byte is compared with itself, so only its delta and ring-ended bits can give
    // codes.
    const quint8 before = m_haveModem ? m_modem : s;
    // After 0x10, a state of 0x11 still counts: CTS looks unchanged, but the delta bit says it
    // moved in between.
    const auto changed = [&](quint8 line, quint8 delta) { return ((before ^ s) & line) || (s & delta); };
    if (changed(kCts, kDeltaCts))
        codes << CommCodes::EvCTS;
    if (changed(kDsr, kDeltaDsr))
        codes << CommCodes::EvDSR;
    if (changed(kCd, kDeltaCd))
        codes << CommCodes::EvCD;
    // A ring reported as 0x40 and then 0x04 gives EvRing twice.
    if (((s & kRing) && !(before & kRing)) || (s & kRingEnded))
        codes << CommCodes::EvRing;
    m_modem = s;
    m_haveModem = true;
    return codes;
}
