#pragma once

#include "viewermessages.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class ChannelControl;
class ViewerClient;

// Channel 1 as the capture service's viewer: while the client is attached, the channel's box,
// status line, connection label and button show the service's channel, and a click, a typed
// key go to the service instead of the engine. The service holds the port; nothing here opens it.
class ChannelViewer : public QObject
{
    Q_OBJECT

public:
    ChannelViewer(ChannelControl &control, ViewerClient &client, QObject *parent = nullptr);

    bool active() const;
    // The service's port as its last Port said; none before the first of an attach.
    const std::optional<ViewerMessages::Port> &port() const { return m_port; }
    bool portOpen() const { return m_port && m_port->open; }

    // The button's click: opens or closes the service's port; its refusal comes back in a box.
    void clicked();
    // A typed key goes to the service; the box shows it when the service echoes it.
    void keyPress(quint16 &code);

private:
    void onAttached();
    void onDetached();
    void onRefused(const QString &text);
    void onChunk(ViewerMessages::ChunkKind kind, const QByteArray &bytes);
    void onEvent(ViewerMessages::EventKind kind, const QString &text);
    void onPort(const ViewerMessages::Port &port);
    void onReplied(quint32 request, bool ok, const QString &text);
    void show(ViewerMessages::ChunkKind kind, const QByteArray &bytes);
    void showCaptions();
    // The controls that mean something else beside the service say so in their tooltips.
    void sayWhatControlsDo(bool viewing);

    ChannelControl &c;
    ViewerClient &m_client;
    std::optional<ViewerMessages::Port> m_port;
    QList<std::pair<ViewerMessages::ChunkKind, QByteArray>> m_held; // before an attach's first Port
    quint64 m_shownRun = 0;  // the service's run the box shows
    bool m_newRun = false;   // the box starts afresh at this attach's first Port
    quint32 m_clickRequest = 0;
    bool m_viewed = false;   // the controls show the service
    struct Tips
    {
        QString polling, onOff, settings;
    };
    Tips m_ownTips; // the tooltips of the window's own channel
};
