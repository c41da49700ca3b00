#pragma once

#include <QProcess>
#include <QString>
#include <QDir>
#include <QTemporaryDir>

// A session bus of the test's own: Debian's dbus-daemon on a socket in a
// temporary folder, with a configuration that lets anyone own any name. Call
// useForThisProcess() before anything in the process touches the session bus:
// Qt connects to it once, on the first use.
class SessionBus
{
public:
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // False with why() when dbus-daemon is missing or did not start.
    bool isValid() const { return !m_address.isEmpty(); }
    QString why() const { return m_why; }
    QString address() const { return m_address; }
    // Points DBUS_SESSION_BUS_ADDRESS at this bus.
    void useForThisProcess() const;
    // Stops the daemon (SIGSTOP) and lets it go on (SIGCONT): a bus that takes connections and never speaks.
    bool pause();
    bool resume();

private:
    // Named apart from the application, whose title has blanks a bus address must not.
    QTemporaryDir m_dir { QDir::tempPath() + QStringLiteral("/tarvel-bus-XXXXXX") };
    QProcess m_daemon;
    QString m_address;
    QString m_why;
    bool m_paused = false;
};
