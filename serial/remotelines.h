#pragma once

#include "telnetcodec.h"

#include <QList>

// Turns a device server's line and modem notifications into port event codes
// (CommCodes): CTS, DSR, CD, ring, break, framing, overrun, parity.
// The first modem state is the baseline; later ones give a code per line that
// changed, or that the server marks as changed in between.
class RemoteLines
{
public:
    QList<int> codesFor(const TelnetCodec::Notification &n);
    void reset() { m_haveModem = false; }

private:
    bool m_haveModem = false;
    quint8 m_modem = 0;
};
