#pragma once

#include "notifier.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QTimer>

#include <memory>
#include <optional>

// Freedesktop notifications over the session bus, without ever waiting on it:
// the bus is probed and connected on a thread of its own with a deadline, the
// call is sent without waiting for the answer, and an answer that does not come
// within kReplyTimeoutMs is given up. What fails is said through failed().
class DesktopNotifier : public Notifier
{
    Q_OBJECT

public:
    static constexpr int kProbeTimeoutMs = 2000;   // the socket, the handshake and the bus's Hello
    static constexpr int kConnectTimeoutMs = 4000; // the probe and Qt's connection after it
    static constexpr int kReplyTimeoutMs = 5000;   // the notification service's answer

    // address: the session bus; by default the one this process started with.
    explicit DesktopNotifier(QObject *parent = nullptr);
    DesktopNotifier(const QByteArray &address, QObject *parent = nullptr);
    ~DesktopNotifier() override;

    void notify(const QString &summary, const QString &body, bool urgent) override;
    // The session bus set aside at start, as SessionBusProbe says it.
    QString knownProblem() const override;

private:
    struct Message
    {
        QString summary;
        QString body;
        bool urgent = false;
    };
    struct Attempt;

    void startConnecting();
    void attemptDone(const std::shared_ptr<Attempt> &attempt);
    void giveUp(const QString &why);
    void send(const Message &message);

    const QByteArray m_address;
    std::optional<QDBusConnection> m_bus;
    QString m_busName; // the connection's name with Qt, to let it go
    QList<Message> m_waiting; // for the connection being made
    std::shared_ptr<Attempt> m_attempt; // the connection being made, if any
    int m_threadsRunning = 0; // at most one, even when given up
    int m_attempts = 0;
    QTimer m_deadline;
};
