#include "telnetcodec.h"

#include "settingsstring.h"

#include <cstring>

namespace {
constexpr quint8 kLineStateMask = 0x1E;  // break, framing, parity, overrun
constexpr quint8 kModemStateMask = 0xFF; // every line and every change

quint8 parityValue(char letter)
{
    switch (letter) {
    case 'o': return 2;
    case 'e': return 3;
    case 'm': return 4;
    case 's': return 5;
    default: return 1;
    }
}

quint8 stopValue(const QString &stopBits)
{
    if (stopBits == QLatin1String("2"))
        return 2;
    if (stopBits == QLatin1String("1.5"))
        return 3;
    return 1;
}

// The option has one outbound flow mode at a time: Xon/RTS goes out as RTS/CTS.
quint8 controlValue(int handshaking)
{
    switch (handshaking) {
    case 1: return 2;
    case 2:
    case 3: return 3;
    default: return 1;
    }
}

void appendVerb(QByteArray *out, quint8 verb, quint8 option)
{
    out->append(char(TelnetCodec::IAC));
    out->append(char(verb));
    out->append(char(option));
}

// The peer asks that one side perform the option: `agreed` and `asked` are that
// side's state, `yes` and `no` the verbs that answer for it.
void answerOffer(quint8 option, bool accept, bool *agreed, bool *asked, quint8 yes, quint8 no, QByteArray *reply)
{
    if (agreed[option])
        return;
    if (accept) {
        agreed[option] = true;
        if (!asked[option])
            appendVerb(reply, yes, option);
        asked[option] = false;
    } else {
        appendVerb(reply, no, option);
    }
}

// The peer says that one side no longer performs the option.
void answerRefusal(quint8 option, bool *agreed, bool *asked, quint8 no, QByteArray *reply)
{
    if (agreed[option]) {
        agreed[option] = false;
        appendVerb(reply, no, option);
    }
    asked[option] = false;
}
}

bool TelnetCodec::acceptable(quint8 option)
{
    return option == Binary || option == SuppressGoAhead || option == ComPort;
}

QByteArray TelnetCodec::offers()
{
    QByteArray out;
    for (quint8 option : { Binary, SuppressGoAhead, ComPort }) {
        if (!m_us[option] && !m_usAsked[option]) {
            m_usAsked[option] = true;
            appendVerb(&out, WILL, option);
        }
    }
    // The server performs binary and go-ahead suppression too; the port option is ours only.
    for (quint8 option : { Binary, SuppressGoAhead }) {
        if (!m_him[option] && !m_himAsked[option]) {
            m_himAsked[option] = true;
            appendVerb(&out, DO, option);
        }
    }
    return out;
}

QByteArray TelnetCodec::escape(const QByteArray &data)
{
    const qsizetype iacs = data.count(char(IAC));
    if (iacs == 0)
        return data;
    QByteArray out;
    out.reserve(data.size() + iacs);
    for (char c : data) {
        out.append(c);
        if (quint8(c) == IAC)
            out.append(c);
    }
    return out;
}

QByteArray TelnetCodec::command(quint8 code, const QByteArray &value)
{
    QByteArray out;
    out.reserve(value.size() + 8);
    out.append(char(IAC));
    out.append(char(SB));
    out.append(char(ComPort));
    out.append(char(code));
    out.append(escape(value));
    out.append(char(IAC));
    out.append(char(SE));
    return out;
}

QByteArray TelnetCodec::lineCommands(const LineSettings &s, int handshaking)
{
    const quint32 speed = quint32(s.speed);
    QByteArray baud;
    for (int shift = 24; shift >= 0; shift -= 8)
        baud.append(char((speed >> shift) & 0xFF)); // network order
    return command(SetBaudRate, baud) + command(SetDataSize, QByteArray(1, char(s.dataBits)))
        + command(SetParity, QByteArray(1, char(parityValue(s.parity))))
        + command(SetStopSize, QByteArray(1, char(stopValue(s.stopBits))))
        + command(SetControl, QByteArray(1, char(controlValue(handshaking))));
}

QByteArray TelnetCodec::maskCommands()
{
    return command(SetLineStateMask, QByteArray(1, char(kLineStateMask)))
        + command(SetModemStateMask, QByteArray(1, char(kModemStateMask)));
}

QList<TelnetCodec::Notification> TelnetCodec::takeNotifications()
{
    QList<Notification> out;
    out.swap(m_notifications);
    return out;
}

void TelnetCodec::feed(const QByteArray &in, QByteArray *data, QByteArray *reply)
{
    const char *p = in.constData();
    const char *end = p + in.size();
    while (p < end) {
        if (m_state == State::Data) {
            // The common case: a run of plain data up to the next IAC.
            const void *iac = std::memchr(p, IAC, size_t(end - p));
            const char *stop = iac ? static_cast<const char *>(iac) : end;
            data->append(p, stop - p);
            p = stop;
            if (p < end) {
                m_state = State::Iac;
                ++p;
            }
            continue;
        }
        const quint8 c = quint8(*p++);
        switch (m_state) {
        case State::Data:
            break;
        case State::Iac:
            if (c == IAC) {
                data->append(char(IAC));
                m_state = State::Data;
            } else if (c == WILL || c == WONT || c == DO || c == DONT) {
                m_verb = c;
                m_state = State::Verb;
            } else if (c == SB) {
                m_sub.clear();
                m_subTooLong = false;
                m_state = State::Sub;
            } else {
                m_state = State::Data; // NOP, GA and the other one-byte commands mean nothing here
            }
            break;
        case State::Verb:
            negotiate(m_verb, c, reply);
            m_state = State::Data;
            break;
        case State::Sub:
            if (c == IAC)
                m_state = State::SubIac;
            else if (m_sub.size() < kLongestSub)
                m_sub.append(char(c));
            else
                m_subTooLong = true;
            break;
        case State::SubIac:
            if (c == SE) {
                endSubnegotiation();
                m_state = State::Data;
            } else {
                // IAC IAC is a data 255 inside the sub-negotiation; anything else is
                // malformed and skipped, still waiting for IAC SE.
                if (c == IAC && m_sub.size() < kLongestSub)
                    m_sub.append(char(c));
                m_state = State::Sub;
            }
            break;
        }
    }
}

void TelnetCodec::negotiate(quint8 verb, quint8 option, QByteArray *reply)
{
    // Answer only what changes a state, so two ends can never loop on each other.
    // WILL/WONT speak of the peer's side, DO/DONT of ours.
    switch (verb) {
    case WILL: answerOffer(option, acceptable(option), m_him, m_himAsked, DO, DONT, reply); break;
    case WONT: answerRefusal(option, m_him, m_himAsked, DONT, reply); break;
    case DO: answerOffer(option, acceptable(option), m_us, m_usAsked, WILL, WONT, reply); break;
    case DONT: answerRefusal(option, m_us, m_usAsked, WONT, reply); break;
    default: break;
    }
}

void TelnetCodec::endSubnegotiation()
{
    if (m_subTooLong || m_sub.size() < 3 || quint8(m_sub.at(0)) != ComPort)
        return;
    const quint8 code = quint8(m_sub.at(1));
    if (code == NotifyLineState + kServerOffset || code == NotifyModemState + kServerOffset)
        m_notifications.append({ quint8(code - kServerOffset), quint8(m_sub.at(2)) });
    // The server's answers to our commands carry what it set; nothing waits for them.
}
