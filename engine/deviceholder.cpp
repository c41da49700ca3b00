#include "deviceholder.h"

#include "deviceaddress.h"
#include "mscomm.h"

#include <QFileInfo>

namespace {
QString realDevice(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
}

QString DeviceHolder::heldBy(int portNumber, const QString &device, const MSComm &holder, const QString &holderName)
{
    // Only a device path can be held: network peers say for themselves whether
    // they take a second connection.
    if (!holder.PortOpen() || DeviceAddress::parse(device).kind != DeviceAddress::Kind::Path)
        return {};
    const QString mine = realDevice(device);
    if (mine != realDevice(holder.devicePath()))
        return {};
    // The name the user gave first: a link's target alone would be a stranger to them.
    const QString named = mine == device ? device : device + QStringLiteral(" -> ") + mine;
    return QStringLiteral("Com%1 (%2) is already open in %3").arg(QString::number(portNumber), named, holderName);
}
