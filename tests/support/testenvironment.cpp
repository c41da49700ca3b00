#include "testenvironment.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {
const QString kOrganization = QStringLiteral("Velmora");
const QString kApplication = QStringLiteral("Velmora : ติดต่อทาง Serial Port");
}

TestEnvironment::TestEnvironment()
{
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_DATA_HOME", dataHome().toLocal8Bit());
    qputenv("XDG_STATE_HOME", stateHome().toLocal8Bit());
    // QSettings caches the config folder at first use; setPath moves it for this process.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
#ifdef Q_OS_WIN
    clearStore();
#endif
}

TestEnvironment::~TestEnvironment()
{
#ifdef Q_OS_WIN
    clearStore();
#endif
}

QString TestEnvironment::storeFile() const
{
#ifdef Q_OS_WIN
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication).fileName();
#else
    return configHome() + QLatin1Char('/') + kOrganization + QLatin1Char('/') + kApplication
        + QStringLiteral(".conf");
#endif
}

void TestEnvironment::clearStore() const
{
#ifdef Q_OS_WIN
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication);
    s.clear();
    s.sync();
#else
    QFile::remove(storeFile());
#endif
}

bool TestEnvironment::writeStoreFile(const QByteArray &content) const
{
#ifdef Q_OS_WIN
    // What Qt reads from such a file, written into the registry key as Qt would.
    const QString ini = root() + QStringLiteral("/handwritten.ini");
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(content) != content.size())
        return false;
    f.close();
    clearStore();
    const QSettings from(ini, QSettings::IniFormat);
    QSettings to(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication);
    const QStringList keys = from.allKeys();
    for (const QString &key : keys)
        to.setValue(key, from.value(key));
    to.sync();
    return to.status() == QSettings::NoError;
#else
    // QSettings reuses a file it has parsed while its size and time stamp stay the
    // same, so every store written here gets a time stamp of its own.
    static int generation = 0;
    QDir().mkpath(configHome() + QLatin1Char('/') + kOrganization);
    QFile::remove(storeFile());
    QFile f(storeFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    if (f.write(content) != content.size() || !f.flush())
        return false;
    const QDateTime stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(++generation);
    return f.setFileTime(stamp, QFileDevice::FileModificationTime);
#endif
}

void TestEnvironment::setValue(const QString &key, const QString &value) const
{
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, kOrganization, kApplication);
    s.setValue(key, value);
    s.sync();
}

void TestEnvironment::mapPort(int portNumber, const QString &device) const
{
    setValue(QStringLiteral("Ports/Com%1").arg(portNumber), device);
}

void TestEnvironment::setCaptureFolder(const QString &folder) const
{
    setValue(QStringLiteral("Capture/Folder"), folder);
}
