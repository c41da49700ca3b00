#include "xdgfolders.h"

#include <QDir>

namespace XdgFolders {

QString home(const char *variable, const QString &defaultUnderHome)
{
    const QString named = qEnvironmentVariable(variable);
    if (named.isEmpty() || QDir::isRelativePath(named))
        return QDir::homePath() + QLatin1Char('/') + defaultUnderHome;
    return named;
}

}
