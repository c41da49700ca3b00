#include "rescuefiles.h"

#include "xdgfolders.h"

#include <QDir>
#include <QStandardPaths>

namespace {
QString pattern()
{
    return QStringLiteral("*-rescue-*.txt");
}
}

namespace RescueFiles {

QString folder()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tarvel/rescue");
#else
    return XdgFolders::home("XDG_STATE_HOME", QStringLiteral(".local/state")) + QStringLiteral("/tarvel");
#endif
}

QString fileName(const QString &dayFileStem, const QDateTime &when)
{
    return dayFileStem + QStringLiteral("-rescue-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
        + QStringLiteral(".txt");
}

QStringList list(const QString &folder)
{
    const QDir dir(folder);
    QStringList paths;
    const QStringList names = dir.entryList({ pattern() }, QDir::Files, QDir::Name);
    for (const QString &name : names)
        paths.append(dir.filePath(name));
    return paths;
}

QString noticeText(const QStringList &files)
{
    QStringList shown;
    for (const QString &file : files)
        shown.append(QDir::toNativeSeparators(file));
    return QStringLiteral("Captured data that an earlier run could not write to its day file is in:\n%1\n"
                          "Add it to the day file and remove the file when done.")
        .arg(shown.join(QLatin1Char('\n')));
}

}
