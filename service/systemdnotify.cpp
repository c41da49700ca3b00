#include "systemdnotify.h"

#ifdef TARVEL_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include <chrono>

SystemdNotify::SystemdNotify(QObject *parent)
    : QObject(parent)
{
    connect(&m_watchdog, &QTimer::timeout, this, [] { send("WATCHDOG=1"); });
}

void SystemdNotify::send(const QByteArray &state)
{
#ifdef TARVEL_SYSTEMD
    // A failure here (no manager listening) changes nothing for the capture.
    sd_notify(0, state.constData());
#else
    Q_UNUSED(state);
#endif
}

void SystemdNotify::ready()
{
    send("READY=1");
}

void SystemdNotify::status(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    send("STATUS=" + line.toUtf8());
}

void SystemdNotify::stopping()
{
    send("STOPPING=1");
}

void SystemdNotify::startWatchdog()
{
#ifdef TARVEL_SYSTEMD
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) <= 0 || usec == 0)
        return;
    m_watchdog.start(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::microseconds(usec / 2)));
#endif
}
