#include "systemdnotify.h"

#ifdef TARVEL_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

struct SystemdNotify::Outbox
{
    std::mutex mutex;
    std::condition_variable wake;
    bool ready = false;
    bool stopping = false;
    bool watchdog = false;
    QByteArray status; // the newest state; empty when none waits
    bool ending = false;

    bool waiting() const { return ready || stopping || watchdog || !status.isEmpty(); }

    // The sending thread: what waits, in one message, until the owner goes.
    static void run(const std::shared_ptr<Outbox> &box)
    {
        for (;;) {
            QByteArray message;
            {
                std::unique_lock lock(box->mutex);
                box->wake.wait(lock, [&box] { return box->waiting() || box->ending; });
                if (!box->waiting())
                    return;
                if (box->ready)
                    message += "READY=1\n";
                if (!box->status.isEmpty())
                    message += "STATUS=" + box->status + '\n';
                if (box->stopping)
                    message += "STOPPING=1\n";
                if (box->watchdog)
                    message += "WATCHDOG=1\n";
                box->ready = box->stopping = box->watchdog = false;
                box->status.clear();
            }
#ifdef TARVEL_SYSTEMD
            // A failure here (no manager listening) changes nothing for the capture.
            sd_notify(0, message.constData());
#endif
        }
    }
};

SystemdNotify::SystemdNotify(QObject *parent)
    : QObject(parent)
{
#ifdef TARVEL_SYSTEMD
    if (!qEnvironmentVariableIsEmpty("NOTIFY_SOCKET")) {
        m_outbox = std::make_shared<Outbox>();
        // Left to end on its own: a send the manager never takes must not hold the stop.
        std::thread(&Outbox::run, m_outbox).detach();
    }
#endif
    connect(&m_watchdog, &QTimer::timeout, this, [this] { post([](Outbox &box) { box.watchdog = true; }); });
}

SystemdNotify::~SystemdNotify()
{
    post([](Outbox &box) { box.ending = true; });
}

void SystemdNotify::post(const std::function<void(Outbox &)> &change)
{
    if (!m_outbox)
        return;
    {
        const std::lock_guard lock(m_outbox->mutex);
        change(*m_outbox);
    }
    m_outbox->wake.notify_one();
}

void SystemdNotify::ready()
{
    post([](Outbox &box) { box.ready = true; });
}

void SystemdNotify::status(const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray state = line.toUtf8();
    post([&state](Outbox &box) { box.status = state; });
}

void SystemdNotify::stopping()
{
    post([](Outbox &box) { box.stopping = true; });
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
