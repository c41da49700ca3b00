#pragma once

#include <QByteArray>
#include <QString>
#include <QFile>
#include <QDir>
#include <QTemporaryDir>

// A session bus that never answers: a Unix socket that takes every connection
// (the kernel's backlog does it, as for a stopped daemon) and never says a word.
class MuteBusPeer
{
public:
    MuteBusPeer();
    ~MuteBusPeer();
    MuteBusPeer(const MuteBusPeer &) = delete;
    MuteBusPeer &operator=(const MuteBusPeer &) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString why() const { return m_why; }
    // A bus address naming the socket.
    QByteArray address() const { return m_address; }

private:
    // Named apart from the application, whose title has blanks a bus address must not.
    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/tarvel-mutebus-XXXXXX") };
    int m_fd = -1;
    QByteArray m_address;
    QString m_why;
};
