#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

// What systemd hears from a Type=notify unit, through libsystemd's sd_notify: ready, the
// state in a line, stopping, and the watchdog fed by the event loop at half its interval.
// sd_notify blocks while the manager's queue is full, so the messages go out from a thread
// of their own, the latest of each kind only: a manager that stops reading never holds the
// capture. Does nothing where the service manager is not systemd or did not ask.
class SystemdNotify : public QObject
{
    Q_OBJECT

public:
    explicit SystemdNotify(QObject *parent = nullptr);
    ~SystemdNotify() override;

    void ready();
    void status(const QString &text);
    void stopping();
    // Feeds the watchdog from the event loop, when the unit has one.
    void startWatchdog();

private:
    struct Outbox;
    // Hands the message to the sending thread; returns at once.
    void post(const std::function<void(Outbox &)> &change);

    std::shared_ptr<Outbox> m_outbox; // null where nobody listens
    QTimer m_watchdog;
};
