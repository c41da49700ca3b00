#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A notification service of the test's own on a bus: it owns
// org.freedesktop.Notifications on a connection of its own and keeps every
// notification it is sent.
class NotificationReceiver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Notification
    {
        QString appName;
        QString icon;
        QString summary;
        QString body;
        QVariantMap hints;
    };

    explicit NotificationReceiver(const QString &busAddress, QObject *parent = nullptr);
    ~NotificationReceiver() override;

    // False with why() when the name could not be taken.
    bool isValid() const { return m_valid; }
    QString why() const { return m_why; }
    const QList<Notification> &received() const { return m_received; }
    QStringList summaries() const;
    void clear() { m_received.clear(); }
    // False: every notification is kept and never answered, as by a service that hangs.
    void setAnswering(bool answering) { m_answering = answering; }

public Q_SLOTS:
    uint Notify(const QString &app_name, uint replaces_id, const QString &app_icon, const QString &summary,
                const QString &body, const QStringList &actions, const QVariantMap &hints, int expire_timeout);
    QStringList GetCapabilities();

Q_SIGNALS:
    void notified();

private:
    QDBusConnection m_bus;
    QList<Notification> m_received;
    bool m_valid = false;
    bool m_answering = true;
    QString m_why;
};
