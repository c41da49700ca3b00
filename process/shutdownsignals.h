#pragma once

#include <QObject>

// SIGTERM, SIGINT and SIGHUP (shutdown, logout, kill, Ctrl+C, a closed terminal)
// become a Qt signal on the user-interface thread: the handler only writes the
// signal's number into a pipe, and the event loop reads it. On Windows the console's
// events do the same (Ctrl+C, Ctrl+Break, the console closed, logoff, shutdown; the
// event's number), through an event the loop waits on; for the last three Windows ends
// the process once the handler returns, so it returns only when this object is gone. SIGXFSZ is ignored, so
// a day file at the process's file-size limit is a write that fails with EFBIG
// (held and reported like a full disk), never a kill. One instance per process.
class ShutdownSignals : public QObject
{
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject *parent = nullptr);
    ~ShutdownSignals() override;

    // False when the pipe or a handler could not be set up (errorString()).
    bool isActive() const { return m_notifier != nullptr; }
    QString errorString() const { return m_errorString; }

Q_SIGNALS:
    // A stop signal arrived; its number.
    void received(int signalNumber);

private:
    void readPipe();

    QObject *m_notifier = nullptr; // the pipe's notifier; on Windows the event's
    QString m_errorString;
};
