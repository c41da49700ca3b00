#include "portlock.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr qint64 kLongestLock = 4096; // bytes: a lock file holds a process id and two names

// What a lock file is named for the device: its path with /dev/ left off and / as _.
QString lockName(const QString &devicePath)
{
    QString name = devicePath;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStringLiteral("LCK..") + name;
}

// The start of a lock file; empty unless it is a regular file. Never waits: anyone may
// put a named pipe under such a name in /tmp.
QByteArray readLock(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.resize(kLongestLock);
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.resize(n > 0 ? qsizetype(n) : 0);
    }
    ::close(fd);
    return bytes;
}

bool alive(qint64 pid)
{
    // EPERM: alive, but another user's, as a service's is.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString programName(qint64 pid, const QString &fromLock)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (comm.open(QIODevice::ReadOnly)) {
        if (const QString name = QString::fromLocal8Bit(comm.read(256)).trimmed(); !name.isEmpty())
            return name;
    }
    return fromLock.isEmpty() ? QStringLiteral("another program") : fromLock;
}
}

QString PortLock::holder(const QString &devicePath)
{
    for (const char *folder : { "/run/lock", "/var/lock", "/tmp", "/var/tmp" }) {
        const QList<QByteArray> lines =
            readLock(QString::fromLatin1(folder) + QLatin1Char('/') + lockName(devicePath)).split('\n');
        const qint64 pid = lines.value(0).trimmed().toLongLong();
        if (pid == QCoreApplication::applicationPid() || !alive(pid))
            continue;
        return QStringLiteral("%1 (process %2)").arg(programName(pid, QString::fromLocal8Bit(lines.value(1)).trimmed())).arg(pid);
    }
    return {};
}
