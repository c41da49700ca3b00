#pragma once

#include "telnetcodec.h"

#include <QList>

// Turns a device server's line and modem notifications into port event codes:
// 3 CTS, 4 DSR, 5 CD, 6 ring, 1001 break, 1004 framing, 1006 overrun, 1009 parity.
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
