#include "desktopnotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace {
constexpr int kServerDecidesTimeout = -1; // milliseconds: the notification service's default
constexpr uchar kNormal = 1;              // urgency levels of the notification protocol
constexpr uchar kCritical = 2;
}

void DesktopNotifier::notify(const QString &summary, const QString &body, bool urgent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Q_EMIT failed(QStringLiteral("No desktop notification: no session bus (%1)").arg(bus.lastError().message()));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(urgent ? kCritical : kNormal));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.velmora.tarvel"));
    call << QStringLiteral("tarvel") << uint(0) << QStringLiteral("org.velmora.tarvel") << summary << body
         << QStringList() << hints << kServerDecidesTimeout;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError())
            Q_EMIT failed(QStringLiteral("No desktop notification: %1").arg(reply.error().message()));
        else
            Q_EMIT delivered();
        done->deleteLater();
    });
}
