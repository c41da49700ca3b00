#include "dayfilelist.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace {
constexpr int kCentury = 2000; // two-digit years are this century's

// Looked up without opening it, so that a named pipe is never waited on.
QString problemOf(const QFileInfo &entry)
{
    if (entry.isSymLink() && !entry.exists())
        return QStringLiteral("A link to nothing: %1").arg(entry.symLinkTarget());
    if (!entry.isFile())
        return QStringLiteral("Not a regular file (a named pipe, a socket or a device)");
    if (!entry.isReadable())
        return QStringLiteral("Not readable: permission denied");
    return {};
}
}

namespace DayFileList {

QString fallbackName()
{
    return QStringLiteral("test2.txt");
}

QDate dayOf(const QString &fileName)
{
    // Exactly six digits, then ".txt"; the capture writes the extension in lower case.
    if (fileName.size() != 10 || !fileName.endsWith(QLatin1String(".txt")))
        return {};
    int digits[6] = {};
    for (int i = 0; i < 6; ++i) {
        const QChar c = fileName.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return {};
        digits[i] = c.unicode() - '0';
    }
    return QDate(kCentury + digits[4] * 10 + digits[5], digits[0] * 10 + digits[1], digits[2] * 10 + digits[3]);
}

QList<DayFile> list(const QString &folder)
{
    QList<DayFile> days;
    DayFile fallback;
    // System: pipes, sockets, devices and broken links too, to be shown as what they are.
    const QFileInfoList entries
        = QDir(folder).entryInfoList({ QStringLiteral("*.txt") }, QDir::Files | QDir::System | QDir::Hidden);
    for (const QFileInfo &entry : entries) {
        if (entry.isDir())
            continue;
        DayFile file{ entry.absoluteFilePath(), entry.fileName(), dayOf(entry.fileName()), entry.size(),
                      entry.lastModified(), problemOf(entry) };
        if (file.day.isValid())
            days.append(file);
        else if (entry.fileName() == fallbackName())
            fallback = file;
    }
    std::sort(days.begin(), days.end(), [](const DayFile &a, const DayFile &b) { return a.day > b.day; });
    if (!fallback.path.isEmpty())
        days.append(fallback);
    return days;
}

}
