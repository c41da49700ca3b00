#pragma once

#include <QByteArray>
#include <QString>

// One file opened for appending, written and closed again, with as few system
// calls as that takes: the open itself is the lookup that notices a missing file,
// a chunk and its line break go out in one write, nothing is asked twice.
class AppendFile
{
public:
    enum Open { Opened, Missing, Failed };

    AppendFile() = default;
    ~AppendFile();
    AppendFile(const AppendFile &) = delete;
    AppendFile &operator=(const AppendFile &) = delete;

    // Missing only without createWhenMissing, when the file does not exist.
    Open open(const QString &path, bool createWhenMissing);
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

#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    class QFile *m_file = nullptr;
#endif
    QString m_errorString;
};
