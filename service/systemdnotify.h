#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// What systemd hears from a Type=notify unit, through libsystemd's sd_notify: ready, the
// state in a line, stopping, and the watchdog fed by the event loop at half its interval.
// Does nothing where the service manager is not systemd or did not ask.
class SystemdNotify : public QObject
{
    Q_OBJECT

public:
    explicit SystemdNotify(QObject *parent = nullptr);

    void ready();
    void status(const QString &text);
    void stopping();
    // Feeds the watchdog from the event loop, when the unit has one.
    void startWatchdog();

private:
    static void send(const QByteArray &state);

    QTimer m_watchdog;
};
