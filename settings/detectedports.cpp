#include "detectedports.h"

#include <QSerialPortInfo>
#include <QStringList>

namespace DetectedPorts {
QString labelFor(const QString &path, const QString &description, const QString &serialNumber)
{
    QStringList details;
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
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        const QString path = info.systemLocation();
        entries.append({ path, labelFor(path, info.description(), info.serialNumber()) });
    }
    return entries;
}
}
