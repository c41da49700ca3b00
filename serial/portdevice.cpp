#include "portdevice.h"

bool PortDevice::reopen(const LineSettings &line, int handshaking)
{
    QString ignored;
    return open(line, handshaking, &ignored) == Opening::Done;
}
