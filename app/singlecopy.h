#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>

class QLocalServer;
class QLocalSocket;
class ShutdownSignals;

// One running copy per settings store: two copies would fight over the ports and
// append into the same day file. The lock is a file held while the program runs,
// next to the store, or on Windows (where the store is the registry) in the user's
// local application data; one left by a copy that died is taken over, also when
// the system has given its process id to another process since, this one included.
// Beside it the running copy listens on a local socket, through which a second
// start asks it to bring its window to the front. Any local program may connect
// there: a caller has a short while to ask, only a few are held at once, and a
// listener that stopped (Qt closes it when a caller cannot be taken, for one when
// the open files run out) listens again.
class SingleCopy : public QObject
{
    Q_OBJECT

public:
    // Callers held at once while they have not said what they want; a further one
    // lets the oldest go.
    static constexpr int kMaxCallers = 8;

    // The lock that goes with this store file.
    explicit SingleCopy(const QString &storeFile, QObject *parent = nullptr);
    ~SingleCopy() override;

    static QString lockFileFor(const QString &storeFile);
    // The name as a file name Windows takes: no \ / : * ? " < > | or control
    // characters, no trailing dot or blank, no device name such as CON or COM1.
    static QString windowsFileName(const QString &name);
    // The local socket's name: a path beside the lock where the platform takes one
    // that long, else a name derived from the lock's path.
    static QString socketNameFor(const QString &lockFile);
    QString lockFile() const { return m_path; }

    // True when this copy may run: it holds the lock now, or the lock could not
    // be made for another reason than a running copy (that is not worth refusing
    // to capture for). False when another copy holds it. Holding the lock, it
    // listens for show requests.
    bool claim();
    // Asks the copy that holds the lock to show its window; false when none answered.
    bool askToShow() const;

    // claim(), and when another copy runs: asks it to show its window, then says
    // "The program is already running." in a box (and on standard error, for
    // whoever started it unattended). A stop signal while the box waits ends it.
    // Main's start-up path: false means exit with 1.
    static bool claimOrSay(SingleCopy &copy, ShutdownSignals *stops);

Q_SIGNALS:
    // A second start asked for the window.
    void showRequested();

private:
    // After a failed try: whether the lock file names a process that may hold it.
    bool heldByAnother() const;
    void listen();
    void takeCallers();
    void readRequest(QLocalSocket *caller);
    void letGo(QLocalSocket *caller);
    // Listens again when the listener stopped or its socket file is gone.
    void checkListening();

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    QList<QLocalSocket *> m_callers; // oldest first
    QTimer m_listenCheck;
    bool m_saidCannotListen = false;
};
