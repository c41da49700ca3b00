#pragma once

#include <QList>
#include <QString>

// The serial adapters the system reports right now, for the device chooser.
namespace DetectedPorts {
struct Entry
{
    QString path;  // the device to open, e.g. /dev/ttyUSB0 or COM3
    QString label; // the path with the adapter's description and serial number
};
QList<Entry> list();
// The label shown for a device with the given description and serial number.
QString labelFor(const QString &path, const QString &description, const QString &serialNumber);
}
