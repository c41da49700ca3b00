#include "viewerserver.h"

#include "alarmevent.h"
#include "captureservice.h"
#include "servicelog.h"
#include "socketlisten.h"
#include "viewerpeer.h"

#include <QDateTime>
#include <QLocalServer>
#include <QLocalSocket>

using namespace ViewerMessages;

namespace {
constexpr int kPendingViewers = 32;
}

ViewerServer::ViewerServer(CaptureService &service, ServiceLog &log, const ViewerAccess &access, QObject *parent)
    : QObject(parent)
    , m_service(service)
    , m_log(log)
    , m_access(access)
    , m_requests(service)
    , m_server(new QLocalServer(this))
    , m_run(quint64(QDateTime::currentMSecsSinceEpoch()))
{
    // Anyone may connect, so that a refusal can say which group to join; the peer's
    // credentials decide (ViewerAccess), on Windows a remote client's too.
    m_server->setSocketOptions(QLocalServer::WorldAccessOption);
    m_server->setMaxPendingConnections(kPendingViewers);
    connect(m_server, &QLocalServer::newConnection, this, &ViewerServer::accept);
    ChannelEngine &engine = service.engine();
    connect(&engine, &ChannelEngine::received, this,
            [this](const QByteArray &chunk, CaptureLog::Chunk) { show(ChunkKind::Received, chunk); });
    connect(&engine, &ChannelEngine::portEvent, this, &ViewerServer::onPortEvent);
    connect(&engine, &ChannelEngine::statusChanged, this,
            [this](const QString &words) { broadcast(Event { .kind = EventKind::Status, .text = words }); });
    connect(&engine, &ChannelEngine::openedUnattended, this, &ViewerServer::publishState);
    connect(&engine.port(), &MSComm::configurationChanged, this, &ViewerServer::publishState);
    connect(&service.monitor(), &CaptureMonitor::changed, this, &ViewerServer::publishState);
    connect(&service.monitor(), &CaptureMonitor::alarm, this, &ViewerServer::onAlarm);
    if (!m_access.groupProblem().isEmpty())
        m_log.warning(m_access.groupProblem());
}

ViewerServer::~ViewerServer()
{
    qDeleteAll(std::exchange(m_peers, {}));
}

bool ViewerServer::listen(const QString &name)
{
    return listenTakingOver(*m_server, name, &m_errorString);
}

void ViewerServer::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        QString who;
        if (const QString refusal = m_access.refusal(socket->socketDescriptor(), &who); !refusal.isEmpty()) {
            const QString reason = refusal == m_access.refusalText() ? QStringLiteral("not in the group %1").arg(m_access.group())
                                                                     : refusal;
            m_log.warning(QStringLiteral("Viewer refused (%1): %2").arg(who, reason));
            ViewerPeer::refuse(socket, refusal);
            continue;
        }
        if (m_peers.size() >= kMostViewers) {
            m_log.warning(QStringLiteral("Viewer refused (%1): %2 viewers are connected").arg(who).arg(kMostViewers));
            ViewerPeer::refuse(socket, QStringLiteral("The capture service serves %1 viewers at most; try again later")
                                           .arg(kMostViewers));
            continue;
        }
        auto *peer = new ViewerPeer(socket, who, this);
        m_peers.append(peer);
        connect(peer, &ViewerPeer::message, this, [this, peer](const Message &message) { onMessage(peer, message); });
        connect(peer, &ViewerPeer::ended, this, [this, peer](const QString &why) { onEnded(peer, why); });
    }
}

void ViewerServer::onEnded(ViewerPeer *peer, const QString &why)
{
    if (!m_peers.removeOne(peer))
        return;
    if (!why.isEmpty())
        m_log.warning(QStringLiteral("Viewer (%1) %2; its connection is closed").arg(peer->who(), why));
    else if (peer->attached())
        m_log.info(QStringLiteral("Viewer (%1) left").arg(peer->who()));
    peer->deleteLater();
}

void ViewerServer::onMessage(ViewerPeer *peer, const Message &message)
{
    if (const auto *hello = std::get_if<Attach>(&message)) {
        attach(peer, *hello);
        return;
    }
    if (!peer->attached()) {
        peer->end(QStringLiteral("sent a request before its Attach"));
        return;
    }
    Reply reply;
    if (const auto *open = std::get_if<Open>(&message)) {
        reply = m_requests.open();
        reply.request = open->request;
        m_log.notice(QStringLiteral("Viewer (%1) opens the port").arg(peer->who()));
    } else if (const auto *close = std::get_if<Close>(&message)) {
        QList<QByteArray> shown;
        reply = m_requests.close(&shown);
        reply.request = close->request;
        for (const QByteArray &chunk : shown)
            show(ChunkKind::Received, chunk);
        m_log.notice(QStringLiteral("Viewer (%1) closes the port").arg(peer->who()));
    } else if (const auto *settings = std::get_if<Settings>(&message)) {
        reply = m_requests.settings(settings->choice);
        reply.request = settings->request;
        m_log.notice(QStringLiteral("Viewer (%1) sets %2: %3")
                         .arg(peer->who(), settings->choice.settings, reply.ok ? QStringLiteral("stored") : reply.text));
    } else if (const auto *keys = std::get_if<Keys>(&message)) {
        QByteArray echo;
        reply = m_requests.keys(keys->text, &echo);
        reply.request = keys->request;
        if (!echo.isEmpty())
            show(ChunkKind::Echo, echo);
    } else {
        peer->end(QStringLiteral("sent a message of the service's"));
        return;
    }
    peer->send(reply);
    publishState();
}

void ViewerServer::attach(ViewerPeer *peer, const Attach &hello)
{
    if (peer->attached()) {
        peer->end(QStringLiteral("sent a second Attach"));
        return;
    }
    if (hello.version != kVersion) {
        m_log.warning(QStringLiteral("Viewer (%1) speaks version %2, not %3").arg(peer->who()).arg(hello.version).arg(kVersion));
        peer->refuse(QStringLiteral("The capture service speaks version %1 of the viewers' protocol, this viewer %2; "
                                    "install the same version of both")
                         .arg(kVersion)
                         .arg(hello.version));
        return;
    }
    peer->setAttached();
    m_log.info(QStringLiteral("Viewer (%1) attached").arg(peer->who()));
    peer->send(Welcome { .run = m_run,
                         .first = m_history.first(),
                         .next = m_history.next(),
                         .captureFolder = m_service.captureLog().folder() });
    for (const Chunk &piece : m_history.after(hello.run == m_run ? hello.after : 0))
        peer->send(piece);
    peer->send(health());
    peer->send(m_requests.port());
}

void ViewerServer::show(ChunkKind kind, const QByteArray &bytes)
{
    for (const Chunk &piece : m_history.add(kind, bytes))
        broadcast(piece);
}

void ViewerServer::broadcast(const Message &message)
{
    // A copy: a viewer past its bound leaves the list while this goes round.
    const QList<ViewerPeer *> peers = m_peers;
    for (ViewerPeer *peer : peers) {
        if (peer->attached())
            peer->send(message);
    }
}

void ViewerServer::onPortEvent()
{
    const LinkState &link = m_service.link();
    if (!link.ErrorText.isEmpty())
        broadcast(Event { .kind = EventKind::Error, .text = link.ErrorText });
    else if (!link.EventText.isEmpty() && link.EventText != LinkState::kReceive)
        broadcast(Event { .kind = EventKind::Event, .text = link.EventText });
    publishState();
}

void ViewerServer::onAlarm(const AlarmEvent &event)
{
    broadcast(Alarm { .raises = event.raises(), .name = event.name(), .summary = event.summary(), .detail = event.detail });
}

Health ViewerServer::health() const
{
    const CaptureMonitor &monitor = m_service.monitor();
    const CaptureMonitor::Texts shown = monitor.texts();
    return { .tone = quint8(shown.tone),
             .state = shown.state,
             .counts = shown.counts,
             .lastRecord = shown.lastRecord,
             .toolTip = shown.toolTip,
             .alarmRaised = monitor.alarmRaised() };
}

void ViewerServer::publishState()
{
    if (const Health now = health(); now != m_lastHealth) {
        m_lastHealth = now;
        broadcast(now);
    }
    if (const Port now = m_requests.port(); now != m_lastPort) {
        m_lastPort = now;
        broadcast(now);
    }
}
