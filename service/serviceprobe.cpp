#include "serviceprobe.h"

#include "serviceplace.h"

#include <QLocalSocket>

namespace {
constexpr int kConnectMs = 250;
}

QStringList ServiceProbe::socketNames()
{
    QStringList names;
    for (const ServicePlace &place : ServicePlace::nearWindow())
        names.append(place.socketName);
    return names;
}

QString ServiceProbe::answering()
{
    for (const QString &name : socketNames()) {
        QLocalSocket socket;
        socket.connectToServer(name, QIODevice::ReadOnly);
        if (socket.waitForConnected(kConnectMs))
            return name;
    }
    return {};
}

QString ServiceProbe::ownerText()
{
    if (answering().isEmpty())
        return {};
    return QStringLiteral("The capture service has channel 1's port and captures into the day files; "
                          "the window leaves the port to it (tarvel-capture --status tells how it goes)");
}
