#include "serviceplace.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <shlobj.h>
#endif

namespace {
const QString kName = QStringLiteral("tarvel-capture");

#ifndef Q_OS_WIN
// The first folder of a systemd directory list ("a:b"), or the fallback.
QString systemdFolder(const char *variable, const QString &fallback)
{
    const QString value = qEnvironmentVariable(variable);
    const QString first = value.section(QLatin1Char(':'), 0, 0);
    return first.isEmpty() ? fallback : first;
}
#endif

#ifdef Q_OS_WIN
// Asked of the shell, not the environment: a service's environment may name another folder
// (wine's does), and the service and a console run must agree.
QString programData()
{
    QString folder = QStringLiteral("C:\\ProgramData");
    PWSTR known = nullptr;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DEFAULT, nullptr, &known)))
        folder = QString::fromWCharArray(known);
    CoTaskMemFree(known);
    return QDir::fromNativeSeparators(folder) + QStringLiteral("/tarvel");
}
#endif

// The status socket answers anyone; the viewers' one, on its own, its permitted peers only.
QString viewerSocket(const QString &socketName, const QString &runtimeFolder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(runtimeFolder);
    return socketName + QStringLiteral("-viewers");
#else
    Q_UNUSED(socketName);
    return runtimeFolder + QStringLiteral("/viewers");
#endif
}

QString defaultCaptureFolder()
{
#ifdef Q_OS_WIN
    // Where the desk's other programs read the day files, as the window's default.
    return QStringLiteral("C:\\");
#else
    return systemdFolder("STATE_DIRECTORY", QStringLiteral("/var/lib/tarvel")) + QStringLiteral("/capture");
#endif
}

QString defaultRescueFolder()
{
#ifdef Q_OS_WIN
    return programData() + QStringLiteral("/rescue");
#else
    return systemdFolder("STATE_DIRECTORY", QStringLiteral("/var/lib/tarvel")) + QStringLiteral("/rescue");
#endif
}
}

ServicePlace ServicePlace::machine()
{
    ServicePlace place;
    place.defaultFolder = defaultCaptureFolder();
    place.rescueFolder = defaultRescueFolder();
#ifdef Q_OS_WIN
    place.store = programData() + QStringLiteral("/tarvel-capture.ini");
    place.runtimeFolder = programData();
    place.socketName = kName;
#else
    place.store = systemdFolder("CONFIGURATION_DIRECTORY", QStringLiteral("/etc/tarvel")) + QStringLiteral("/tarvel-capture.conf");
    place.runtimeFolder = systemdFolder("RUNTIME_DIRECTORY", QStringLiteral("/run/tarvel-capture"));
    place.socketName = place.runtimeFolder + QStringLiteral("/socket");
#endif
    place.viewerSocketName = viewerSocket(place.socketName, place.runtimeFolder);
    return place;
}

ServicePlace ServicePlace::forConfig(const QString &storeFile)
{
    ServicePlace place = machine();
    const QFileInfo info(storeFile);
    place.store = info.absoluteFilePath();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    place.runtimeFolder = runtime.isEmpty() ? info.absolutePath() : runtime + QLatin1Char('/') + kName;
    place.rescueFolder = info.absolutePath() + QStringLiteral("/rescue");
#ifdef Q_OS_WIN
    // A pipe has no folder: named after the store, so two stores give two services.
    place.socketName = kName + QLatin1Char('-') + QString::number(qHash(place.store.toLower()), 16);
#else
    place.socketName = place.runtimeFolder + QStringLiteral("/socket");
#endif
    place.viewerSocketName = viewerSocket(place.socketName, place.runtimeFolder);
    return place;
}

QList<ServicePlace> ServicePlace::nearWindow()
{
    QList<ServicePlace> places { machine() };
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        if (ServicePlace session = forConfig(QStringLiteral("tarvel-capture.conf")); session.socketName != places.first().socketName)
            places.append(std::move(session));
    }
    return places;
}

QString ServicePlace::lockFile() const
{
    return runtimeFolder + QLatin1Char('/') + kName + QStringLiteral(".lock");
}
