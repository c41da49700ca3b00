#include "viewerpeer.h"

#include <QLocalSocket>

namespace {
constexpr qint64 kReadBytes = ViewerFrames::kMaxPayloadBytes + ViewerFrames::kHeaderBytes; // one frame at most per read
}

ViewerPeer::ViewerPeer(QLocalSocket *socket, const QString &who, QObject *parent)
    : QObject(parent)
    , m_socket(socket)
    , m_who(who)
{
    m_socket->setParent(this);
    // What the viewer sends waits in the kernel, not here: one frame read at a time.
    m_socket->setReadBufferSize(kReadBytes);
    connect(m_socket, &QLocalSocket::readyRead, this, &ViewerPeer::onReadyRead);
    connect(m_socket, &QLocalSocket::disconnected, this, &ViewerPeer::onGone);
    m_attachTimer.setSingleShot(true);
    m_attachTimer.setInterval(kAttachMs);
    connect(&m_attachTimer, &QTimer::timeout, this,
            [this] { end(QStringLiteral("sent no Attach within %1 s").arg(kAttachMs / 1000)); });
    m_attachTimer.start();
}

ViewerPeer::~ViewerPeer()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    m_socket->abort();
}

void ViewerPeer::send(const ViewerMessages::Message &message)
{
    if (m_ended || !m_socket)
        return;
    m_socket->write(ViewerFrames::frame(ViewerMessages::encode(message)));
    // Out in this pass of the loop, not one more woken for the socket: what the kernel does
    // not take waits in the queue below.
    m_socket->flush();
    if (m_socket->bytesToWrite() > kQueueBytes)
        end(QStringLiteral("fell more than %1 KiB behind").arg(kQueueBytes / 1024));
}

void ViewerPeer::refuse(const QString &text)
{
    if (m_ended)
        return;
    m_ended = true;
    m_attachTimer.stop();
    m_socket->disconnect(this);
    m_socket->setParent(parent());
    refuse(std::exchange(m_socket, nullptr), text);
    Q_EMIT ended(QStringLiteral("refused: ") + text);
}

void ViewerPeer::refuse(QLocalSocket *socket, const QString &text)
{
    socket->write(ViewerFrames::frame(ViewerMessages::encode(ViewerMessages::Refused { text })));
    // The refusal goes out with the close; a peer that reads nothing holds it up for a while only.
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kAttachMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromServer();
}

void ViewerPeer::end(const QString &why)
{
    if (m_ended)
        return;
    m_ended = true;
    m_attachTimer.stop();
    m_socket->abort();
    Q_EMIT ended(why);
}

void ViewerPeer::onGone()
{
    if (m_ended)
        return;
    m_ended = true;
    m_attachTimer.stop();
    Q_EMIT ended({});
}

void ViewerPeer::onReadyRead()
{
    while (!m_ended && m_socket->bytesAvailable() > 0) {
        if (!m_reader.feed(m_socket->read(kReadBytes))) {
            end(QStringLiteral("sent ") + m_reader.errorString());
            return;
        }
        for (const QByteArray &payload : m_reader.take()) {
            QString why;
            const std::optional<ViewerMessages::Message> decoded = ViewerMessages::decode(payload, &why);
            if (!decoded) {
                end(QStringLiteral("sent ") + why);
                return;
            }
            Q_EMIT message(*decoded);
            if (m_ended)
                return;
        }
    }
}
