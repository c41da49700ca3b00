#include "viewerclient.h"

#include <QLocalSocket>

namespace {
constexpr int kConnectMs = 2000;
}

using namespace ViewerMessages;

ViewerClient::ViewerClient(QObject *parent)
    : QObject(parent)
{
    m_connectTimer.setSingleShot(true);
    m_connectTimer.setInterval(kConnectMs);
    connect(&m_connectTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("The capture service did not answer")); });
}

ViewerClient::~ViewerClient()
{
    if (m_socket)
        m_socket->abort();
}

void ViewerClient::attach(const QString &socketName)
{
    detach();
    m_reader = {};
    m_errorString.clear();
    m_socket = new QLocalSocket(this);
    connect(m_socket, &QLocalSocket::connected, this, &ViewerClient::onConnected);
    connect(m_socket, &QLocalSocket::readyRead, this, &ViewerClient::onReadyRead);
    connect(m_socket, &QLocalSocket::errorOccurred, this, [this](QLocalSocket::LocalSocketError error) {
        if (error == QLocalSocket::PeerClosedError)
            fail(QStringLiteral("The capture service closed the connection"));
        else
            fail(QStringLiteral("Cannot reach the capture service: ") + m_socket->errorString());
    });
    connect(m_socket, &QLocalSocket::disconnected, this,
            [this] { fail(QStringLiteral("The capture service closed the connection")); });
    m_connectTimer.start();
    m_socket->connectToServer(socketName);
}

void ViewerClient::detach()
{
    if (!m_socket)
        return;
    dropSocket();
    if (std::exchange(m_attached, false))
        Q_EMIT detached();
}

void ViewerClient::dropSocket()
{
    QLocalSocket *socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    m_connectTimer.stop();
}

void ViewerClient::fail(const QString &why)
{
    if (!m_socket)
        return;
    if (m_errorString.isEmpty())
        m_errorString = why;
    // What was already read may hold the last frames (a refusal, the last chunks).
    if (m_socket->bytesAvailable() > 0)
        onReadyRead();
    if (!m_socket)
        return;
    dropSocket();
    m_attached = false;
    Q_EMIT detached();
}

void ViewerClient::onConnected()
{
    m_socket->write(ViewerFrames::frame(encode(Attach { .version = kVersion, .run = m_run, .after = m_lastChunk })));
}

quint32 ViewerClient::send(Message message)
{
    if (!m_attached)
        return 0;
    const quint32 request = m_nextRequest++;
    std::visit(
        [request](auto &m) {
            if constexpr (requires { m.request; })
                m.request = request;
        },
        message);
    m_socket->write(ViewerFrames::frame(encode(message)));
    return request;
}

quint32 ViewerClient::open() { return send(Open {}); }
quint32 ViewerClient::close() { return send(Close {}); }
quint32 ViewerClient::changeSettings(const PortChoice &choice) { return send(Settings { .choice = choice }); }
quint32 ViewerClient::type(const QString &text) { return send(Keys { .text = text }); }

void ViewerClient::onReadyRead()
{
    if (!m_socket)
        return;
    if (!m_reader.feed(m_socket->readAll())) {
        fail(QStringLiteral("The capture service sent ") + m_reader.errorString());
        return;
    }
    for (const QByteArray &payload : m_reader.take()) {
        QString why;
        const std::optional<Message> message = decode(payload, &why);
        if (!message) {
            fail(QStringLiteral("The capture service sent ") + why);
            return;
        }
        handle(*message);
        if (!m_socket)
            return;
    }
}

void ViewerClient::handle(const Message &message)
{
    if (const auto *welcome = std::get_if<Welcome>(&message)) {
        m_connectTimer.stop();
        if (welcome->run != m_run) {
            // A new run of the service numbers its chunks afresh.
            m_missed = m_run == 0 ? 0 : welcome->first - 1;
            m_run = welcome->run;
            m_lastChunk = 0;
        } else {
            m_missed = welcome->first > m_lastChunk + 1 ? welcome->first - m_lastChunk - 1 : 0;
        }
        m_captureFolder = welcome->captureFolder;
        m_attached = true;
        Q_EMIT attached();
    } else if (const auto *refusal = std::get_if<Refused>(&message)) {
        m_errorString = refusal->text;
        Q_EMIT refused(refusal->text);
        fail(refusal->text);
    } else if (const auto *piece = std::get_if<Chunk>(&message)) {
        if (piece->number <= m_lastChunk)
            return; // never shown twice
        m_lastChunk = piece->number;
        Q_EMIT chunk(piece->number, piece->kind, piece->bytes);
    } else if (const auto *said = std::get_if<Event>(&message)) {
        Q_EMIT event(said->kind, said->text);
    } else if (const auto *panel = std::get_if<Health>(&message)) {
        Q_EMIT health(*panel);
    } else if (const auto *raised = std::get_if<Alarm>(&message)) {
        Q_EMIT alarm(*raised);
    } else if (const auto *state = std::get_if<Port>(&message)) {
        Q_EMIT port(*state);
    } else if (const auto *reply = std::get_if<Reply>(&message)) {
        Q_EMIT replied(reply->request, reply->ok, reply->text);
    } else {
        fail(QStringLiteral("The capture service sent a viewer's message"));
    }
}
