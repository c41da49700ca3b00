#pragma once

#include "viewerclient.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

// The window's way to the capture service: the viewers' socket of the machine's service or
// of a --config one in this session, attached at start and again whenever the service comes
// back, where the last attach left off. While there is none, one connect attempt per socket
// every 2 s; after a refusal (a user outside the viewers' group), one a minute, so the
// service's log is not filled with it. Nothing here waits: every attempt is ViewerClient's
// asynchronous connect.
class ServiceLink : public QObject
{
    Q_OBJECT

public:
    explicit ServiceLink(QObject *parent = nullptr);

    // The viewers' sockets a window looks at, in order.
    static QStringList viewerSocketNames();

    // Starts looking at these sockets.
    void start(const QStringList &names = viewerSocketNames());
    // Lets go and stops looking.
    void stop();
    // Asked before each attempt; false holds the look off (the window holds the port itself).
    void setAllowed(std::function<bool()> allowed) { m_allowed = std::move(allowed); }

    ViewerClient &client() { return m_client; }
    bool isAttached() const { return m_client.isAttached(); }

Q_SIGNALS:
    // The service was attached, or refused this window (text: its words, naming the group).
    void attached();
    void refused(const QString &text);
    // An attached service went away (it stopped, or dropped this window).
    void lost(const QString &why);

private:
    void lookAgain(int delayMs);
    void tryNext();
    void onDetached();

    ViewerClient m_client;
    QTimer m_lookTimer;
    QStringList m_names;
    qsizetype m_index = 0;
    std::function<bool()> m_allowed;
    bool m_wasAttached = false;
    bool m_refused = false;
    bool m_looking = false;
};
