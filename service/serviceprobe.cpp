#include "serviceprobe.h"

#include "serviceplace.h"

#include <QLocalSocket>

namespace {
constexpr int kConnectMs = 250;
}

QStringList ServiceProbe::socketNames()
{
    QStringList names { ServicePlace::machine().socketName };
    // A --config service in this session: the store's name does not matter here.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        if (const QString session = ServicePlace::forConfig(QStringLiteral("tarvel-capture.conf")).socketName;
            !names.contains(session))
            names.append(session);
    }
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
