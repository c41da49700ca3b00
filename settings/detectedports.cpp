/*
 * Pairs the path that opens each serial device with a label to show, asking the system afresh on
 * every call; where the system names no adapter, the path serves as both.
 */
#include "detectedports.h"

#include <QStringList>

#ifdef Q_OS_WIN
#include "win32portlist.h"
#else
#include <QSerialPortInfo>
#endif

namespace DetectedPorts {
QString labelFor(const QString &path, const QString &description, const QString &serialNumber)
{
    QStringList details;
    // A blank part goes together with its separator: "Adapter" and "A1" give "/dev/ttyUSB0
    // (Adapter, S/N A1)", a blank description gives "/dev/ttyUSB0 (S/N A1)".
    if (!description.trimmed().isEmpty())
        details.append(description.trimmed());
    if (!serialNumber.trimmed().isEmpty())
        details.append(QStringLiteral("S/N ") + serialNumber.trimmed());
    if (details.isEmpty())
        return path;
    return path + QStringLiteral(" (") + details.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QList<Entry> list()
{
    QList<Entry> entries;
#ifdef Q_OS_WIN
    // The ports' list names no adapter; the name is what opens it.
    const QStringList names = Win32PortList::names();
    for (const QString &name : names)
        entries.append({ name, name });
#else
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        const QString path = info.systemLocation();
        entries.append({ path, labelFor(path, info.description(), info.serialNumber()) });
    }
#endif
    return entries;
}
}
