#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

class ShutdownSignals;

// One running copy per settings store: two copies would fight over the ports and
// append into the same day file. The lock is a file next to the store, held while
// the program runs; one left by a copy that died is taken over.
class SingleCopy
{
public:
    // The lock that goes with this store file.
    explicit SingleCopy(const QString &storeFile);

    static QString lockFileFor(const QString &storeFile);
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
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};
