#pragma once

#include "viewerframes.h"
#include "viewermessages.h"

#include <QObject>
#include <QString>
#include <QTimer>

class QLocalSocket;

// A viewer of the capture service: attaches to its viewers' socket, hands on what the
// service shows as signals and sends what the person at the desk does. No widget: the
// window shows the signals. It remembers the last chunk it had, so that attach() again after
// a detach picks up where it left off, each chunk exactly once while the service still holds it.
class ViewerClient : public QObject
{
    Q_OBJECT

public:
    explicit ViewerClient(QObject *parent = nullptr);
    ~ViewerClient() override;

    // Connects and attaches; attached() or detached() follows.
    void attach(const QString &socketName);
    // Lets go of the service; detached() follows if it was attached.
    void detach();
    bool isAttached() const { return m_attached; }

    // Requests; each returns its number, which replied() names. 0: not attached, nothing sent.
    quint32 open();
    quint32 close();
    quint32 changeSettings(const ViewerMessages::PortChoice &choice);
    quint32 type(const QString &text);

    // The run and the last chunk number handed out; 0 before any.
    quint64 run() const { return m_run; }
    quint64 lastChunk() const { return m_lastChunk; }
    // Chunks the service no longer held at the last attach (fell out of its 16,000 characters).
    quint64 missed() const { return m_missed; }
    QString errorString() const { return m_errorString; }
    // Where the service's day files go, as its last Welcome said.
    QString captureFolder() const { return m_captureFolder; }

Q_SIGNALS:
    void attached();
    void chunk(quint64 number, ViewerMessages::ChunkKind kind, const QByteArray &bytes);
    void event(ViewerMessages::EventKind kind, const QString &text);
    void health(const ViewerMessages::Health &health);
    void alarm(const ViewerMessages::Alarm &alarm);
    void port(const ViewerMessages::Port &port);
    void replied(quint32 request, bool ok, const QString &text);
    // The service said no; errorString() is its words, which the window shows.
    void refused(const QString &text);
    // The connection is gone (errorString() says why): refused, dropped, the service stopped.
    void detached();

private:
    quint32 send(ViewerMessages::Message message);
    void onConnected();
    void onReadyRead();
    void handle(const ViewerMessages::Message &message);
    void fail(const QString &why);
    void dropSocket();

    QLocalSocket *m_socket = nullptr;
    ViewerFrames::Reader m_reader;
    QTimer m_connectTimer;
    bool m_attached = false;
    quint64 m_run = 0;
    quint64 m_lastChunk = 0;
    quint64 m_missed = 0;
    quint32 m_nextRequest = 1;
    QString m_errorString;
    QString m_captureFolder;
};
