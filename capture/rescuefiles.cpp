#include "rescuefiles.h"

#include "appendfile.h"
#include "xdgfolders.h"

#include <QCoreApplication>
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

QString fileName(const QString &dayFileStem, const QDateTime &when, qint64 processId, int attempt)
{
    QString name = dayFileStem + QStringLiteral("-rescue-") + when.toString(QStringLiteral("yyyyMMdd-HHmmss"))
        + QLatin1Char('-') + QString::number(processId);
    if (attempt > 0)
        name += QLatin1Char('-') + QString::number(attempt);
    return name + QStringLiteral(".txt");
}

QString create(AppendFile &file, const QString &folder, const QString &dayFileStem, const QDateTime &when)
{
    constexpr int kAttempts = 1000;
    const QDir dir(folder);
    const qint64 pid = QCoreApplication::applicationPid();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const QString path = dir.filePath(fileName(dayFileStem, when, pid, attempt));
        switch (file.createNew(path)) {
        case AppendFile::NewFile::Created: return path;
        case AppendFile::NewFile::Failed: return {};
        case AppendFile::NewFile::Exists: break;
        }
    }
    return {};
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
