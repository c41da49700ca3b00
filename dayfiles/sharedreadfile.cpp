#include "sharedreadfile.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
void say(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

#ifndef Q_OS_WIN
QString kindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    return QStringLiteral("a device");
}

// The descriptor of a regular file, or -1: a pipe or a device is opened without
// waiting for a writer and let go at once, so that no read can wait on it.
int openRegular(const QString &path, QString *why)
{
    const QByteArray name = QFile::encodeName(path);
    int fd = -1;
    do {
        fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        say(why, QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return -1;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        say(why, QStringLiteral("%1 is not a regular file but %2").arg(path, kindOf(opened.st_mode)));
        ::close(fd);
        return -1;
    }
    // Reads of a regular file never wait on a writer; the flag goes all the same.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        say(why, QStringLiteral("Cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        ::close(fd);
        return -1;
    }
    return fd;
}
#endif
}

namespace SharedReadFile {

bool open(QFile &file, const QString &path, QString *why)
{
    file.setFileName(path);
#ifdef Q_OS_WIN
    // QFile shares reading and writing but not deleting; ask for all three.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        say(why, QStringLiteral("Cannot open %1 (Windows error %2)").arg(path).arg(GetLastError()));
        return false;
    }
    // A device name (CON, COM1, NUL...) opens the device, whose reads may wait.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        say(why, QStringLiteral("%1 is not a file on a disk but a device").arg(path));
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        say(why, QStringLiteral("Cannot open %1").arg(path));
        return false;
    }
    if (file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    _close(fd);
#else
    const int fd = openRegular(path, why);
    if (fd < 0)
        return false;
    if (file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    ::close(fd);
#endif
    say(why, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    return false;
}

}
