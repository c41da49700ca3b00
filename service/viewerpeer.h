#pragma once

#include "viewerframes.h"
#include "viewermessages.h"

#include <QObject>
#include <QTimer>

class QLocalSocket;

// One viewer's connection: frames in, checked, handed on as messages; frames out, queued up
// to a bound. Whatever breaks the rules (junk, a frame over the cap, an unknown message, no
// Attach in time, a queue past its bound) ends this connection and none other.
class ViewerPeer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kAttachMs = 5000;              // an Attach must come this soon
    static constexpr qint64 kQueueBytes = 1024 * 1024; // unread bytes a viewer may have waiting

    ViewerPeer(QLocalSocket *socket, const QString &who, QObject *parent = nullptr);
    ~ViewerPeer() override;

    QString who() const { return m_who; }
    bool attached() const { return m_attached; }
    void setAttached() { m_attached = true; m_attachTimer.stop(); }

    // Queued to go; past the bound the viewer is dropped (ended()).
    void send(const ViewerMessages::Message &message);
    // Sends this last and closes.
    void refuse(const QString &text);
    // The same for a socket no peer holds yet; it deletes itself once closed.
    static void refuse(QLocalSocket *socket, const QString &text);
    // Closes now; ended() follows with the reason.
    void end(const QString &why);

Q_SIGNALS:
    void message(const ViewerMessages::Message &message);
    // The connection is over: why is empty when the viewer left, else what it did.
    void ended(const QString &why);

private:
    void onReadyRead();
    void onGone();

    QLocalSocket *m_socket = nullptr;
    QString m_who;
    ViewerFrames::Reader m_reader;
    QTimer m_attachTimer;
    bool m_attached = false;
    bool m_ended = false;
};
