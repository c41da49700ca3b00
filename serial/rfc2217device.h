#pragma once

#include "remotelines.h"
#include "settingsstring.h"
#include "tcpclientdevice.h"
#include "telnetcodec.h"

// rfc2217://HOST:PORT: a serial device server speaking Telnet Com Port Control.
// The line settings and handshaking go out as commands when the connection opens
// (once the server agrees to the option) and whenever they change; nothing ever
// waits for the server's answers, since some never come. Data is Telnet with IAC
// doubled both ways.
class Rfc2217Device : public TcpClientDevice
{
    Q_OBJECT

public:
    using TcpClientDevice::TcpClientDevice;

    bool applyLine(const LineSettings &line, int handshaking, QString *why) override;

protected:
    void connected(const LineSettings &line, int handshaking) override;
    void received(const QByteArray &bytes) override;
    QByteArray encode(const QByteArray &data) override { return TelnetCodec::escape(data); }

private:
    void sendLineIfAgreed();
    void queueCodes(const QList<int> &codes);
    void deliverCodes();

    TelnetCodec m_codec;
    RemoteLines m_lines;
    LineSettings m_line;
    int m_handshaking = 0;
    bool m_lineSent = false; // the current line went out since the option was agreed
    qint64 m_replyBytes = 0;  // negotiation replies this connection called for
    QList<int> m_pendingCodes;  // each code at most once, oldest first
    bool m_codesPosted = false;
    bool m_delivering = false;  // a code's handler runs, perhaps in a prompt of its own
};
