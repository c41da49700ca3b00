#pragma once

#include <QByteArray>
#include <QString>

#ifdef Q_OS_UNIX
#include <sys/types.h>
#endif

// One file opened for appending, with as few system calls as that takes: the open
// itself is the lookup that notices a missing file, a chunk and its line break go
// out in one write, nothing is asked twice. It may stay open between writes: then
// one lookup of its path tells whether the path still names it. No open waits: a
// named pipe, a socket or a disk device under the name is refused (NotAFile), as is on
// Windows anything but a file on a disk (CON, COM1...); a character device, the
// disk-full stand-in /dev/full among them, is written without ever waiting.
class AppendFile
{
public:
    enum Open { Opened, Missing, Failed, NotAFile };
#ifdef Q_OS_UNIX
    static constexpr bool kCanStayOpen = true;
#else
    // No cheap way to tell the open file from another under its path.
    static constexpr bool kCanStayOpen = false;
#endif

    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Missing only without createWhenMissing, when the file does not exist; NotAFile
    // when what the path names is none (errorString() says what it is).
    Open open(const QString &path, bool createWhenMissing);
    // Creates the file for appending only if nothing has the name yet (O_EXCL), so
    // two writers never share a file they each believe their own.
    enum class NewFile { Created, Exists, Failed };
    NewFile createNew(const QString &path);
    bool isOpen() const;
    // The path it was opened by still names the open file, with the owner and
    // permissions it had then; false when nothing is open, or where files cannot
    // be told apart that way, so that the caller opens the path again.
    bool stillNamed() const;
    // Writes both pieces in order; how many bytes the file took, also on failure
    // (errorString() then says why).
    qint64 write(const char *first, qint64 firstSize, const char *second = nullptr, qint64 secondSize = 0);
    // The file's data to the disk.
    bool sync();
    // False when the close reported an error.
    bool close();

    QString errorString() const { return m_errorString; }

private:
    void fail(int error);
    static constexpr int kNotAFile = -1;
    // The open with the flags given (on Windows the disposition), and the identity of
    // what it opened; 0, the system's error code on failure, or kNotAFile.
    int openWith(const QString &path, int flags);

#ifdef Q_OS_UNIX
    int m_fd = -1;
    QByteArray m_path; // encoded once, at the open
    // What the open file was when it was opened.
    dev_t m_device = 0;
    ino_t m_inode = 0;
    mode_t m_mode = 0;
    uid_t m_owner = 0;
    gid_t m_group = 0;
#else
    class QFile *m_file = nullptr;
#endif
    QString m_errorString;
};
