#include "appendfile.h"

#include <QFile>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#else
#include <QDir>
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

AppendFile::~AppendFile()
{
    close();
}

void AppendFile::fail(int error)
{
#ifdef Q_OS_UNIX
    m_errorString = QString::fromLocal8Bit(std::strerror(error));
#else
    Q_UNUSED(error);
    m_errorString = m_file ? m_file->errorString() : QStringLiteral("Unknown error");
#endif
}

#ifdef Q_OS_UNIX
namespace {
// What is no file to append to, or empty when it is one. A folder fails its open
// for writing, as it always did.
QString notAFile(mode_t mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("a named pipe");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISBLK(mode))
        return QStringLiteral("a disk device");
    return {};
}
}

int AppendFile::openWith(const QString &path, int flags)
{
    close();
    m_path = QFile::encodeName(path);
    // Non-blocking: a named pipe without a reader would hold the open for ever.
    do {
        m_fd = ::open(m_path.constData(), flags | O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    } while (m_fd < 0 && errno == EINTR);
    if (m_fd < 0) {
        const int error = errno;
        struct stat named {};
        // ENXIO: a pipe or socket nobody reads.
        if (error == ENXIO && ::stat(m_path.constData(), &named) == 0
            && !notAFile(named.st_mode).isEmpty()) {
            m_errorString = QStringLiteral("not a regular file but ") + notAFile(named.st_mode);
            return kNotAFile;
        }
        fail(error);
        return error;
    }
    struct stat opened {};
    if (::fstat(m_fd, &opened) != 0) {
        const int error = errno;
        fail(error);
        ::close(m_fd);
        m_fd = -1;
        return error;
    }
    if (const QString kind = notAFile(opened.st_mode); !kind.isEmpty()) {
        m_errorString = QStringLiteral("not a regular file but ") + kind;
        ::close(m_fd);
        m_fd = -1;
        return kNotAFile;
    }
    // A regular file is written as before; a device stays non-blocking, so a write never waits on it.
    if (S_ISREG(opened.st_mode)) {
        const int status = ::fcntl(m_fd, F_GETFL);
        if (status < 0 || ::fcntl(m_fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
            const int error = errno;
            fail(error);
            ::close(m_fd);
            m_fd = -1;
            return error;
        }
    }
    m_device = opened.st_dev;
    m_inode = opened.st_ino;
    m_mode = opened.st_mode;
    m_owner = opened.st_uid;
    m_group = opened.st_gid;
    return 0;
}

AppendFile::Open AppendFile::open(const QString &path, bool createWhenMissing)
{
    const int error = openWith(path, createWhenMissing ? O_CREAT : 0);
    if (error == 0)
        return Opened;
    if (error == kNotAFile)
        return NotAFile;
    // ENOTDIR: something in the path that should be a folder is not, so no such file either.
    return (!createWhenMissing && (error == ENOENT || error == ENOTDIR)) ? Missing : Failed;
}

AppendFile::NewFile AppendFile::createNew(const QString &path)
{
    const int error = openWith(path, O_CREAT | O_EXCL);
    if (error == 0)
        return NewFile::Created;
    return error == EEXIST ? NewFile::Exists : NewFile::Failed;
}

bool AppendFile::isOpen() const
{
    return m_fd >= 0;
}

bool AppendFile::stillNamed() const
{
    if (m_fd < 0)
        return false;
    // Another file under the path, or this one with other rights, is opened anew,
    // so that the open answers as it would have for a file opened per write.
    struct stat named {};
    return ::stat(m_path.constData(), &named) == 0 && named.st_dev == m_device && named.st_ino == m_inode
        && named.st_mode == m_mode && named.st_uid == m_owner && named.st_gid == m_group;
}

qint64 AppendFile::write(const char *first, qint64 firstSize, const char *second, qint64 secondSize)
{
    qint64 done = 0;
    const qint64 total = firstSize + secondSize;
    while (done < total) {
        iovec pieces[2];
        int count = 0;
        if (done < firstSize)
            pieces[count++] = { const_cast<char *>(first + done), size_t(firstSize - done) };
        const qint64 intoSecond = done > firstSize ? done - firstSize : 0;
        if (secondSize > intoSecond)
            pieces[count++] = { const_cast<char *>(second + intoSecond), size_t(secondSize - intoSecond) };
        const ssize_t n = ::writev(m_fd, pieces, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing without saying why is a full disk.
            fail(n < 0 ? errno : ENOSPC);
            return done;
        }
        done += n;
    }
    return done;
}

bool AppendFile::sync()
{
    if (m_fd < 0)
        return false;
#ifdef Q_OS_LINUX
    const int result = ::fdatasync(m_fd);
#else
    const int result = ::fsync(m_fd);
#endif
    if (result == 0)
        return true;
    fail(errno);
    return false;
}

bool AppendFile::close()
{
    if (m_fd < 0)
        return true;
    // Linux closes the descriptor even when close reports EINTR: never retried.
    const int result = ::close(m_fd);
    m_fd = -1;
    if (result == 0 || errno == EINTR)
        return true;
    fail(errno);
    return false;
}
#else
int AppendFile::openWith(const QString &path, int disposition)
{
    close();
    // The sharing QFile gives; opened by hand to learn what kind of thing the name is.
    const QString native = QDir::toNativeSeparators(path);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, DWORD(disposition),
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        m_errorString = qt_error_string(int(error));
        return int(error);
    }
    // A device name (CON, NUL, COM1, LPT1...) opens the device, whatever the folder.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        m_errorString = QStringLiteral("not a file on a disk but a device");
        return kNotAFile;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        m_errorString = QStringLiteral("Cannot use the file's handle");
        return int(ERROR_INVALID_HANDLE);
    }
    m_file = new QFile(path);
    if (!m_file->open(fd, QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        m_errorString = m_file->errorString();
        _close(fd);
        delete m_file;
        m_file = nullptr;
        return int(ERROR_INVALID_HANDLE);
    }
    return 0;
}

AppendFile::Open AppendFile::open(const QString &path, bool createWhenMissing)
{
    const int error = openWith(path, createWhenMissing ? OPEN_ALWAYS : OPEN_EXISTING);
    if (error == 0)
        return Opened;
    if (error == kNotAFile)
        return NotAFile;
    const bool missing = error == int(ERROR_FILE_NOT_FOUND) || error == int(ERROR_PATH_NOT_FOUND);
    return (!createWhenMissing && missing) ? Missing : Failed;
}

AppendFile::NewFile AppendFile::createNew(const QString &path)
{
    const int error = openWith(path, CREATE_NEW);
    if (error == 0)
        return NewFile::Created;
    return (error == int(ERROR_FILE_EXISTS) || error == int(ERROR_ALREADY_EXISTS)) ? NewFile::Exists
                                                                                    : NewFile::Failed;
}

bool AppendFile::isOpen() const
{
    return m_file != nullptr;
}

bool AppendFile::stillNamed() const
{
    // No cheap file identity here: the caller opens the path for every write.
    return false;
}

qint64 AppendFile::write(const char *first, qint64 firstSize, const char *second, qint64 secondSize)
{
    qint64 done = 0;
    for (const auto &[data, size] : { std::pair { first, firstSize }, std::pair { second, secondSize } }) {
        qint64 piece = 0;
        while (piece < size) {
            const qint64 n = m_file->write(data + piece, size - piece);
            if (n <= 0) {
                fail(0);
                return done;
            }
            piece += n;
            done += n;
        }
    }
    return done;
}

bool AppendFile::sync()
{
    if (!m_file)
        return false;
    if (m_file->flush())
        return true;
    fail(0);
    return false;
}

bool AppendFile::close()
{
    if (!m_file)
        return true;
    m_file->close();
    const bool ok = m_file->error() == QFileDevice::NoError;
    if (!ok)
        fail(0);
    delete m_file;
    m_file = nullptr;
    return ok;
}
#endif
