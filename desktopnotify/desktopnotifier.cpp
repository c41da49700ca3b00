#include "desktopnotifier.h"

#include "sessionbusprobe.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMutex>
#include <QStringList>
#include <QThread>
#include <QVariantMap>

namespace {
constexpr int kServerDecidesTimeout = -1; // milliseconds: the notification service's default
constexpr uchar kNormal = 1;              // urgency levels of the notification protocol
constexpr uchar kCritical = 2;
constexpr qsizetype kMaxWaiting = 16;     // notifications kept while the bus is connected

QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'g', 3) + QStringLiteral(" s");
}
}

// One connection being made on its thread; read by the window's thread once that thread finished.
struct DesktopNotifier::Attempt
{
    QString name;
    QMutex mutex;
    std::optional<QDBusConnection> bus;
    QString why;
};

DesktopNotifier::DesktopNotifier(QObject *parent)
    : DesktopNotifier(SessionBusProbe::sessionAddress(), parent)
{
}

DesktopNotifier::DesktopNotifier(const QByteArray &address, QObject *parent)
    : Notifier(parent)
    , m_address(address)
{
    m_deadline.setSingleShot(true);
    m_deadline.setInterval(kConnectTimeoutMs);
    connect(&m_deadline, &QTimer::timeout, this, [this] {
        m_attempt.reset();
        giveUp(QStringLiteral("the session bus %1 did not answer within %2: given up")
                   .arg(QString::fromLocal8Bit(m_address), seconds(kConnectTimeoutMs)));
    });
}

DesktopNotifier::~DesktopNotifier()
{
    if (m_bus)
        QDBusConnection::disconnectFromBus(m_busName);
}

QString DesktopNotifier::knownProblem() const
{
    const QString note = SessionBusProbe::setAsideNote();
    return note.isEmpty() ? QString() : QStringLiteral("No desktop notification: ") + note;
}

void DesktopNotifier::notify(const QString &summary, const QString &body, bool urgent)
{
    const Message message { summary, body, urgent };
    if (m_bus && !m_bus->isConnected()) {
        // The bus went away since: a new connection, which probes it first.
        QDBusConnection::disconnectFromBus(m_busName);
        m_bus.reset();
    }
    if (m_bus) {
        send(message);
        return;
    }
    if (m_address.isEmpty()) {
        Q_EMIT failed(QStringLiteral("No desktop notification: no session bus"));
        return;
    }
    if (m_waiting.size() < kMaxWaiting)
        m_waiting.append(message);
    if (m_attempt)
        return;
    if (m_threadsRunning > 0) {
        // An attempt given up is still stuck in the bus: no second thread beside it.
        giveUp(QStringLiteral("the session bus %1 still does not answer: given up").arg(QString::fromLocal8Bit(m_address)));
        return;
    }
    startConnecting();
}

void DesktopNotifier::startConnecting()
{
    auto attempt = std::make_shared<Attempt>();
    attempt->name = QStringLiteral("tarvel-notifications-%1-%2").arg(quintptr(this), 0, 16).arg(++m_attempts);
    m_attempt = attempt;
    QThread *thread = QThread::create([attempt, address = m_address] {
        const SessionBusProbe::Result probe = SessionBusProbe::probe(address, kProbeTimeoutMs);
        if (probe.probed && !probe.answered) {
            const QMutexLocker lock(&attempt->mutex);
            attempt->why = probe.why + QStringLiteral(": given up");
            return;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromLocal8Bit(address), attempt->name);
        const QMutexLocker lock(&attempt->mutex);
        if (bus.isConnected()) {
            attempt->bus = bus;
        } else {
            attempt->why = QStringLiteral("no session bus (%1)").arg(bus.lastError().message());
            QDBusConnection::disconnectFromBus(attempt->name);
        }
    });
    ++m_threadsRunning;
    // Not owned by this notifier: a thread stuck in the bus outlives it and goes when it ends.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(thread, &QThread::finished, this, [this, attempt] {
        --m_threadsRunning;
        attemptDone(attempt);
    });
    m_deadline.start();
    thread->start();
}

void DesktopNotifier::attemptDone(const std::shared_ptr<Attempt> &attempt)
{
    const QMutexLocker lock(&attempt->mutex);
    if (attempt != m_attempt) {
        // Given up before it came back.
        if (attempt->bus)
            QDBusConnection::disconnectFromBus(attempt->name);
        return;
    }
    m_attempt.reset();
    m_deadline.stop();
    if (!attempt->bus) {
        giveUp(attempt->why);
        return;
    }
    m_bus = attempt->bus;
    m_busName = attempt->name;
    const QList<Message> waiting = std::exchange(m_waiting, {});
    for (const Message &message : waiting)
        send(message);
}

void DesktopNotifier::giveUp(const QString &why)
{
    m_waiting.clear();
    Q_EMIT failed(QStringLiteral("No desktop notification: ") + why);
}

void DesktopNotifier::send(const Message &message)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(message.urgent ? kCritical : kNormal));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.velmora.tarvel"));
    call << QStringLiteral("tarvel") << uint(0) << QStringLiteral("org.velmora.tarvel") << message.summary
         << message.body << QStringList() << hints << kServerDecidesTimeout;
    auto *watcher = new QDBusPendingCallWatcher(m_bus->asyncCall(call, kReplyTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        if (!reply.isError())
            Q_EMIT delivered();
        else if (reply.error().type() == QDBusError::NoReply || reply.error().type() == QDBusError::Timeout)
            Q_EMIT failed(QStringLiteral("No desktop notification: the notification service did not answer within %1: "
                                         "given up")
                              .arg(seconds(kReplyTimeoutMs)));
        else
            Q_EMIT failed(QStringLiteral("No desktop notification: %1").arg(reply.error().message()));
        done->deleteLater();
    });
}
