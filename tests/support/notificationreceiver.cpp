#include "notificationreceiver.h"

#include <QDBusConnectionInterface>
#include <QDBusError>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
}

NotificationReceiver::NotificationReceiver(const QString &busAddress, QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::connectToBus(busAddress, QStringLiteral("tarvel-test-notifications")))
{
    if (!m_bus.isConnected()) {
        m_why = QStringLiteral("cannot connect to the bus: ") + m_bus.lastError().message();
        return;
    }
    if (!m_bus.registerObject(kPath, this, QDBusConnection::ExportAllSlots)) {
        m_why = QStringLiteral("cannot register the object: ") + m_bus.lastError().message();
        return;
    }
    if (!m_bus.registerService(kService)) {
        m_why = QStringLiteral("cannot own the name: ") + m_bus.lastError().message();
        return;
    }
    m_valid = true;
}

NotificationReceiver::~NotificationReceiver()
{
    m_bus.unregisterService(kService);
    m_bus.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("tarvel-test-notifications"));
}

QStringList NotificationReceiver::summaries() const
{
    QStringList out;
    for (const Notification &n : m_received)
        out.append(n.summary);
    return out;
}

uint NotificationReceiver::Notify(const QString &app_name, uint, const QString &app_icon, const QString &summary,
                                  const QString &body, const QStringList &, const QVariantMap &hints, int)
{
    m_received.append({ app_name, app_icon, summary, body, hints });
    if (!m_answering)
        setDelayedReply(true); // and never sent
    Q_EMIT notified();
    return uint(m_received.size());
}

QStringList NotificationReceiver::GetCapabilities()
{
    return { QStringLiteral("body") };
}
