#include "rfc2217device.h"

#include <QPointer>

namespace {
// Negotiation replies one connection may call for. A server settles its options in
// a few dozen bytes; one that keeps toggling them is broken.
constexpr qint64 kMostReplyBytes = 16 * 1024; // bytes
}

void Rfc2217Device::connected(const LineSettings &line, int handshaking)
{
    // A new connection starts the Telnet dialogue afresh.
    m_codec = TelnetCodec();
    m_lines.reset();
    m_line = line;
    m_handshaking = handshaking;
    m_lineSent = false;
    m_pendingCodes.clear();
    m_replyBytes = 0;
    sendRaw(m_codec.offers());
}

bool Rfc2217Device::applyLine(const LineSettings &line, int handshaking, QString *)
{
    m_line = line;
    m_handshaking = handshaking;
    m_lineSent = false;
    sendLineIfAgreed();
    return true;
}

void Rfc2217Device::sendLineIfAgreed()
{
    if (m_lineSent || !m_codec.ourOption(TelnetCodec::ComPort))
        return;
    m_lineSent = true;
    sendRaw(TelnetCodec::lineCommands(m_line, m_handshaking) + TelnetCodec::maskCommands());
}

void Rfc2217Device::received(const QByteArray &bytes)
{
    QByteArray data;
    QByteArray reply;
    m_codec.feed(bytes, &data, &reply);
    m_replyBytes += reply.size();
    if (m_replyBytes > kMostReplyBytes)
        giveUp(QStringLiteral("the device server floods the Telnet negotiation"));
    sendRaw(reply);
    sendLineIfAgreed();
    QList<int> codes;
    for (const TelnetCodec::Notification &n : m_codec.takeNotifications())
        codes += m_lines.codesFor(n);
    keep(data);
    queueCodes(codes);
}

void Rfc2217Device::queueCodes(const QList<int> &codes)
{
    // A server that reports without pause cannot stack prompts: while a handler
    // runs, what comes is held, each code once, and follows when it returns.
    for (int code : codes) {
        if (!m_pendingCodes.contains(code))
            m_pendingCodes.append(code);
    }
    if (m_pendingCodes.isEmpty() || m_codesPosted || m_delivering)
        return;
    m_codesPosted = true;
    // From the event loop, after the data that came before them.
    QMetaObject::invokeMethod(this, &Rfc2217Device::deliverCodes, Qt::QueuedConnection);
}

void Rfc2217Device::deliverCodes()
{
    m_codesPosted = false;
    if (m_delivering)
        return;
    QPointer<Rfc2217Device> self(this);
    m_delivering = true;
    while (!m_pendingCodes.isEmpty() && isOpen()) {
        Q_EMIT lineEvent(m_pendingCodes.takeFirst());
        if (!self)
            return;
    }
    m_delivering = false;
    m_pendingCodes.clear();
}
