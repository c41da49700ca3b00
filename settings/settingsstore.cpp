#include "settingsstore.h"

#include "apptitle.h"
#include "mscomm.h"

#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace {
// A fresh QSettings per call, so a file edited by hand while we run is read as it is now.
QSettings openStore()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, appOrganization(), appTitle());
}

QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

QString portKey(int portNumber)
{
    return QStringLiteral("Com%1").arg(portNumber);
}

QString defaultCaptureFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\");
#else
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    // The XDG rules ignore a relative path here.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/tarvel");
#endif
}
}

SettingsStore::SettingsStore() = default;

QString SettingsStore::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QSettings settings = openStore();
    const QVariant value = settings.value(keyPath(section, key));
    if (!value.isValid())
        return defaultValue;
    // An unquoted "9600,n,8,1" written by hand comes back as a list of its fields.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

bool SettingsStore::write(const QString &section, const QString &key, const QString &value)
{
    QSettings settings = openStore();
    settings.setValue(keyPath(section, key), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString SettingsStore::deviceForPort(int portNumber) const
{
    const QString mapped = read(QStringLiteral("Ports"), portKey(portNumber)).trimmed();
    return mapped.isEmpty() ? MSComm::platformDevice(portNumber) : mapped;
}

void SettingsStore::setDeviceForPort(int portNumber, const QString &device)
{
    const QString trimmed = device.trimmed();
    if (!trimmed.isEmpty()) {
        write(QStringLiteral("Ports"), portKey(portNumber), trimmed);
        return;
    }
    // An empty mapping gives the port back its platform name.
    QSettings settings = openStore();
    settings.remove(keyPath(QStringLiteral("Ports"), portKey(portNumber)));
    settings.sync();
}

QString SettingsStore::captureFolder() const
{
    QString folder = read(QStringLiteral("Capture"), QStringLiteral("Folder")).trimmed();
    if (folder.isEmpty())
        folder = defaultCaptureFolder();
    QDir().mkpath(folder);
    return folder;
}

QString SettingsStore::fileName() const
{
    return openStore().fileName();
}
