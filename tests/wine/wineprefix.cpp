/*
 * Runs wine commands against one prefix folder and reports how they ended. Each command is a
 * separate blocking process whose environment names the folder through WINEPREFIX, so the object
 * itself holds no running process. The registry methods build on run() and reg.exe, while starting
 * and stopping go through wineserver. The prefix has to be created before the other commands are
 * of use.
 */
#include "wineprefix.h"

#include <QFile>
#include <QProcess>

namespace {
const QString kWine = QStringLiteral("/usr/lib/wine/wine64");
const QString kWineServer = QStringLiteral("/usr/lib/wine/wineserver");
constexpr int kCommandWait = 120000; // milliseconds; wineboot on a busy machine
}

WinePrefix::WinePrefix(const QString &folder) : m_folder(folder) {}

QString WinePrefix::wine() const
{
    return kWine;
}

QProcessEnvironment WinePrefix::environment(bool offscreen) const
{
    // Starts from the caller's own environment; each insert below replaces an inherited value of
    // the same name.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("WINEPREFIX"), m_folder);
    env.insert(QStringLiteral("WINEDEBUG"), QStringLiteral("-all"));
    // No Mono or Gecko to offer to install.
    env.insert(QStringLiteral("WINEDLLOVERRIDES"), QStringLiteral("mscoree,mshtml="));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Wine hands WINEQT_X to a Windows program as QT_X and drops every QT_ variable itself.
    if (offscreen)
        env.insert(QStringLiteral("WINEQT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("WINEQT_QPA_PLATFORM"));
    return env;
}

QString WinePrefix::windowsPath(const QString &linuxPath)
{
    // Wine maps Z: to the Linux root by default, so the path must be absolute: /tmp/a.reg becomes
    // Z:\tmp\a.reg.
    QString path = QStringLiteral("Z:") + linuxPath;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

bool WinePrefix::create()
{
    QByteArray output;
    if (run({ QStringLiteral("wineboot"), QStringLiteral("-i") }, &output) != 0) {
        m_error = QStringLiteral("wineboot failed: ") + QString::fromLocal8Bit(output);
        return false;
    }
    // Processes started by wineboot can outlive it, so the prefix is left to settle before anyone
    // uses it.
    waitForAll();
    return true;
}

int WinePrefix::run(const QStringList &arguments, QByteArray *output)
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(kWine, arguments);
    // Also false when wine could not be started, so that case returns -1 too, and output stays
    // untouched.
    if (!process.waitForFinished(kCommandWait)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAll();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool WinePrefix::importRegistry(const QString &body)
{
    const QString path = m_folder + QStringLiteral("/import.reg");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // regedit's own format: UTF-16 with a byte-order mark, CR LF line ends.
    QString text = QStringLiteral("\ufeffWindows Registry Editor Version 5.00\n\n") + body + QLatin1Char('\n');
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    // size() counts UTF-16 units of two bytes each, so 10 units give 100 percent of their text in
    // 20 bytes.
    const QByteArray bytes(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    if (file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // Closed before reg runs, as it opens the same file from another process.
    file.close();
    return run({ QStringLiteral("reg"), QStringLiteral("import"), windowsPath(path) }) == 0;
}

bool WinePrefix::hasRegistryKey(const QString &key)
{
    return run({ QStringLiteral("reg"), QStringLiteral("query"), key }) == 0;
}

void WinePrefix::deleteRegistryKey(const QString &key)
{
    // Fails when the key is missing, which is what it is for.
    run({ QStringLiteral("reg"), QStringLiteral("delete"), key, QStringLiteral("/f") });
}

bool WinePrefix::runServer(const QString &option)
{
    QProcess server;
    server.setProcessEnvironment(environment());
    server.start(kWineServer, { option });
    // The exit code is not looked at: true means only that wineserver ended in time without
    // crashing.
    return server.waitForFinished(kCommandWait) && server.exitStatus() == QProcess::NormalExit;
}

void WinePrefix::stopAll()
{
    runServer(QStringLiteral("-k"));
    runServer(QStringLiteral("-w"));
}

void WinePrefix::waitForAll()
{
    runServer(QStringLiteral("-w"));
}
