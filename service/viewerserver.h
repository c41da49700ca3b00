#pragma once

#include "shownhistory.h"
#include "vieweraccess.h"
#include "viewermessages.h"
#include "viewerrequests.h"

#include <QObject>
#include <QString>

#include <optional>

class CaptureService;
class QLocalServer;
class ServiceLog;
class ViewerPeer;
struct AlarmEvent;

// The viewers' local socket: a permitted viewer gets channel 1's last 16,000 characters and
// then every new chunk, numbered; the event texts, the panel's health, the alarms and the
// port's state as they change; and it may open, close, set and type (ViewerRequests). A
// viewer is served from the capture's own thread without ever waiting on it: what it does
// not read queues up to a bound, past which it is dropped.
class ViewerServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMostViewers = 16; // connections at once, attached or not

    ViewerServer(CaptureService &service, ServiceLog &log, const ViewerAccess &access, QObject *parent = nullptr);
    ~ViewerServer() override;

    // Listens on name, taking over a socket file a stopped service left; false with errorString().
    bool listen(const QString &name);
    QString errorString() const { return m_errorString; }
    // Chunks numbered from here on belong to this run; a viewer from another starts afresh.
    quint64 run() const { return m_run; }

private:
    void accept();
    void onMessage(ViewerPeer *peer, const ViewerMessages::Message &message);
    void attach(ViewerPeer *peer, const ViewerMessages::Attach &attach);
    void onEnded(ViewerPeer *peer, const QString &why);
    void show(ViewerMessages::ChunkKind kind, const QByteArray &bytes);
    void broadcast(const ViewerMessages::Message &message);
    void onPortEvent();
    void onAlarm(const AlarmEvent &event);
    void publishState();
    ViewerMessages::Health health() const;

    CaptureService &m_service;
    ServiceLog &m_log;
    const ViewerAccess m_access;
    ViewerRequests m_requests;
    QLocalServer *m_server = nullptr;
    QList<ViewerPeer *> m_peers;
    ShownHistory m_history;
    quint64 m_run = 0;
    std::optional<ViewerMessages::Health> m_lastHealth;
    std::optional<ViewerMessages::Port> m_lastPort;
    QString m_errorString;
};
