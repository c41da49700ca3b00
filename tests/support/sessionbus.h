#pragma once

#include <QProcess>
#include <QString>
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

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_why;
};
