#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

class ShutdownSignals;

// One running copy per settings store: two copies would fight over the ports and
// append into the same day file. The lock is a file held while the program runs,
// next to the store, or on Windows (where the store is the registry) in the user's
// local application data; one left by a copy that died is taken over, also when
// the system has given its process id to another process since, this one included.
class SingleCopy
{
public:
    // The lock that goes with this store file.
    explicit SingleCopy(const QString &storeFile);

    static QString lockFileFor(const QString &storeFile);
    // The name as a file name Windows takes: no \ / : * ? " < > | or control
    // characters, no trailing dot or blank, no device name such as CON or COM1.
    static QString windowsFileName(const QString &name);
    QString lockFile() const { return m_path; }

    // True when this copy may run: it holds the lock now, or the lock could not
    // be made for another reason than a running copy (that is not worth refusing
    // to capture for). False when another copy holds it.
    bool claim();

    // claim(), and when another copy runs: "The program is already running." in a
    // box (and on standard error, for whoever started it unattended). A stop signal
    // while the box waits ends it. Main's start-up path: false means exit with 1.
    static bool claimOrSay(SingleCopy &copy, ShutdownSignals *stops);

private:
    // After a failed try: whether the lock file names a process that may hold it.
    bool heldByAnother() const;

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
