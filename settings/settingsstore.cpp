#include "settingsstore.h"

#include "apptitle.h"
#include "mscomm.h"
#include "xdgfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {
QString keyPath(const QString &section, const QString &key)
{
    return section + QLatin1Char('/') + key;
}

QString portKey(int portNumber)
{
    return QStringLiteral("Com%1").arg(portNumber);
}

constexpr qint64 kDefaultListenerIdle = 300; // seconds

QString defaultCaptureFolder()
{
#ifdef Q_OS_WIN
    // Programs at the desks may read the day files there.
    return QStringLiteral("C:\\");
#else
    return XdgFolders::home("XDG_DATA_HOME", QStringLiteral(".local/share")) + QStringLiteral("/tarvel");
#endif
}

// Where the day files go when the default folder refuses them; none where the
// default is the user's own already.
QString fallbackCaptureFolder()
{
#ifdef Q_OS_WIN
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/tarvel");
#else
    return {};
#endif
}
}

SettingsStore::SettingsStore() = default;

SettingsStore::SettingsStore(const QString &iniFile, const QString &defaultCaptureFolder)
    : m_iniFile(iniFile)
    , m_defaultCaptureFolder(defaultCaptureFolder)
{
}

// A fresh QSettings per call, so a file edited by hand while we run is read as it is now.
QSettings SettingsStore::open() const
{
    if (!m_iniFile.isEmpty())
        return QSettings(m_iniFile, QSettings::IniFormat);
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, appOrganization(), appTitle());
}

QString SettingsStore::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    const QSettings settings = open();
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
    QSettings settings = open();
    settings.setValue(keyPath(section, key), value);
    settings.sync();
    return settings.status() == QSettings::NoError;
}

QString SettingsStore::deviceForPort(int portNumber) const
{
    const auto tried = m_triedDevices.constFind(portNumber);
    const QString device = tried != m_triedDevices.cend() ? *tried
                                                          : read(QStringLiteral("Ports"), portKey(portNumber)).trimmed();
    return device.isEmpty() ? MSComm::platformDevice(portNumber) : device;
}

qint64 SettingsStore::listenerIdleLimit() const
{
    bool ok = false;
    const qint64 seconds = read(QStringLiteral("Ports"), QStringLiteral("ListenerIdle")).trimmed().toLongLong(&ok);
    // A limit of over a year is as good as none and must not overflow.
    constexpr qint64 longest = 366LL * 24 * 3600; // seconds
    return (ok && seconds >= 0 ? std::min(seconds, longest) : kDefaultListenerIdle) * 1000;
}

void SettingsStore::tryDeviceForPort(int portNumber, const QString &device)
{
    m_triedDevices.insert(portNumber, device.trimmed());
}

void SettingsStore::forgetTriedDevice(int portNumber)
{
    m_triedDevices.remove(portNumber);
}

void SettingsStore::setDeviceForPort(int portNumber, const QString &device)
{
    m_triedDevices.remove(portNumber);
    const QString trimmed = device.trimmed();
    if (!trimmed.isEmpty()) {
        write(QStringLiteral("Ports"), portKey(portNumber), trimmed);
        return;
    }
    // An empty mapping gives the port back its platform name.
    QSettings settings = open();
    settings.remove(keyPath(QStringLiteral("Ports"), portKey(portNumber)));
    settings.sync();
}

CaptureFolder::Choice SettingsStore::captureFolder() const
{
    const QString folder = read(QStringLiteral("Capture"), QStringLiteral("Folder")).trimmed();
    if (folder.isEmpty() && !m_iniFile.isEmpty())
        return CaptureFolder::choose(m_defaultCaptureFolder, {});
    if (folder.isEmpty())
        return CaptureFolder::choose(defaultCaptureFolder(), fallbackCaptureFolder());
    // A folder the user set is used as it is: a failure there is said when a write fails.
    QDir().mkpath(folder);
    return { folder, {} };
}

bool SettingsStore::isReadable(QString *why) const
{
    const QString path = fileName();
    const QFileInfo info(path);
    if (!info.exists())
        return true;
    if (info.isDir()) {
        *why = QStringLiteral("The settings store %1 is a folder, not a file").arg(QDir::toNativeSeparators(path));
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("Cannot read the settings store %1: %2")
                   .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    }
    return true;
}

QString SettingsStore::fileName() const
{
    return open().fileName();
}
