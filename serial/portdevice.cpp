#include "portdevice.h"

bool PortDevice::reopen(const LineSettings &line, int handshaking)
{
    QString ignored;
    return open(line, handshaking, &ignored) == Opening::Done;
}

QString PortDevice::Callers::connectedText() const
{
    if (connected == 0)
        return QStringLiteral("nobody");
    return QStringLiteral("%1 (%2 of %3)").arg(peer, QString::number(connected), QString::number(most));
}
