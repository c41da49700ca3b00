#include "rfc2217device.h"

void Rfc2217Device::connected(const LineSettings &line, int handshaking)
{
    // A new connection starts the Telnet dialogue afresh.
    m_codec = TelnetCodec();
    m_lines.reset();
    m_line = line;
    m_handshaking = handshaking;
    m_lineSent = false;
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
    sendRaw(reply);
    sendLineIfAgreed();
    QList<int> codes;
    for (const TelnetCodec::Notification &n : m_codec.takeNotifications())
        codes += m_lines.codesFor(n);
    keep(data);
    // Raised from the event loop, after the data that came before them.
    for (int code : codes) {
        QMetaObject::invokeMethod(this, [this, code] {
            if (isOpen())
                Q_EMIT lineEvent(code);
        }, Qt::QueuedConnection);
    }
}
