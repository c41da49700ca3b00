#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct LineSettings;

// The Telnet layer of a device server speaking Telnet Com Port Control, without a
// socket: bytes from the peer go in, data bytes, negotiation replies and the
// server's line and modem notifications come out; data going out is escaped.
// Only BINARY, SUPPRESS-GO-AHEAD and COM-PORT-OPTION are ever agreed to.
class TelnetCodec
{
public:
    enum Byte : quint8 {
        SE = 240,
        NOP = 241,
        SB = 250,
        WILL = 251,
        WONT = 252,
        DO = 253,
        DONT = 254,
        IAC = 255
    };
    enum Option : quint8 { Binary = 0, SuppressGoAhead = 3, ComPort = 44 };
    // Client commands of COM-PORT-OPTION; the server answers with the same code + 100.
    enum ComPortCommand : quint8 {
        SetBaudRate = 1,
        SetDataSize = 2,
        SetParity = 3,
        SetStopSize = 4,
        SetControl = 5,
        NotifyLineState = 6,
        NotifyModemState = 7,
        SetLineStateMask = 10,
        SetModemStateMask = 11
    };
    static constexpr quint8 kServerOffset = 100;

    // A server notification: NOTIFY-LINESTATE or NOTIFY-MODEMSTATE with its state byte.
    struct Notification
    {
        quint8 command = 0; // NotifyLineState or NotifyModemState
        quint8 state = 0;
        bool operator==(const Notification &o) const { return command == o.command && state == o.state; }
    };

    // Takes the next bytes from the peer, split anywhere; appends the data bytes to
    // *data and what must be sent back to *reply.
    void feed(const QByteArray &in, QByteArray *data, QByteArray *reply);
    // The server notifications decoded so far, oldest first; taking them empties the list.
    QList<Notification> takeNotifications();

    // What the client offers when the connection opens.
    QByteArray offers();
    // Data for the wire: every IAC doubled.
    static QByteArray escape(const QByteArray &data);
    // One COM-PORT-OPTION command with its value, IAC in the value doubled.
    static QByteArray command(quint8 code, const QByteArray &value);
    // The commands for a settings string and a handshaking mode (0 none, 1 Xon/Xoff,
    // 2 RTS, 3 Xon/RTS), and the masks asking for the notifications we report.
    static QByteArray lineCommands(const LineSettings &s, int handshaking);
    static QByteArray maskCommands();

    // Whether the option is agreed on our side (we will) or the peer's (it will).
    bool ourOption(quint8 option) const { return m_us[option]; }
    bool peerOption(quint8 option) const { return m_him[option]; }

private:
    enum class State { Data, Iac, Verb, Sub, SubIac };
    static bool acceptable(quint8 option);
    void negotiate(quint8 verb, quint8 option, QByteArray *reply);
    void endSubnegotiation();

    static constexpr int kLongestSub = 64; // bytes kept of one sub-negotiation; the rest is dropped

    State m_state = State::Data;
    quint8 m_verb = 0;
    QByteArray m_sub;
    bool m_subTooLong = false;
    bool m_us[256] = {};          // we have agreed to perform the option
    bool m_him[256] = {};         // the peer has agreed to perform it
    bool m_usAsked[256] = {};     // we sent WILL and wait for the answer
    bool m_himAsked[256] = {};    // we sent DO and wait for the answer
    QList<Notification> m_notifications;
};
