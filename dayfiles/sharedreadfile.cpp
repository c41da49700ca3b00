#include "sharedreadfile.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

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
        if (why)
            *why = QStringLiteral("Cannot open %1 (Windows error %2)").arg(path).arg(GetLastError());
        return false;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        if (why)
            *why = QStringLiteral("Cannot open %1").arg(path);
        return false;
    }
    if (file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle))
        return true;
    _close(fd);
#else
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return true;
#endif
    if (why)
        *why = QStringLiteral("Cannot open %1: %2").arg(path, file.errorString());
    return false;
}

}
