#include "viewermessages.h"

#include <QDataStream>
#include <QIODevice>

namespace ViewerMessages {
namespace {

// Texts and byte arrays as a 4-byte length and the bytes; QDataStream's own QString is UTF-16.
struct Writer
{
    QDataStream &out;
    Writer &operator<<(auto value) requires std::is_integral_v<decltype(value)>
    {
        out << value;
        return *this;
    }
    Writer &operator<<(bool value)
    {
        out << quint8(value ? 1 : 0);
        return *this;
    }
    Writer &operator<<(const QByteArray &bytes)
    {
        out << quint32(bytes.size());
        out.writeRawData(bytes.constData(), int(bytes.size()));
        return *this;
    }
    Writer &operator<<(const QString &text) { return *this << text.toUtf8(); }
    Writer &operator<<(const PortChoice &c)
    {
        return *this << c.commPort << c.settings << c.handshaking << c.echo << c.openAtStart << c.alarmMinutes;
    }
};

struct Reader
{
    QDataStream &in;
    Reader &operator>>(auto &value) requires std::is_integral_v<std::remove_reference_t<decltype(value)>>
    {
        in >> value;
        return *this;
    }
    Reader &operator>>(bool &value)
    {
        quint8 byte = 0;
        in >> byte;
        if (byte > 1)
            in.setStatus(QDataStream::ReadCorruptData);
        value = byte == 1;
        return *this;
    }
    Reader &operator>>(QByteArray &bytes)
    {
        quint32 length = 0;
        in >> length;
        if (in.status() != QDataStream::Ok || length > quint32(in.device()->bytesAvailable())) {
            in.setStatus(QDataStream::ReadPastEnd);
            return *this;
        }
        bytes.resize(length);
        in.readRawData(bytes.data(), int(length));
        return *this;
    }
    Reader &operator>>(QString &text)
    {
        QByteArray bytes;
        *this >> bytes;
        text = QString::fromUtf8(bytes);
        return *this;
    }
    Reader &operator>>(PortChoice &c)
    {
        return *this >> c.commPort >> c.settings >> c.handshaking >> c.echo >> c.openAtStart >> c.alarmMinutes;
    }
};

template <typename T> constexpr Type typeOf();
template <> constexpr Type typeOf<Attach>() { return Type::Attach; }
template <> constexpr Type typeOf<Open>() { return Type::Open; }
template <> constexpr Type typeOf<Close>() { return Type::Close; }
template <> constexpr Type typeOf<Settings>() { return Type::Settings; }
template <> constexpr Type typeOf<Keys>() { return Type::Keys; }
template <> constexpr Type typeOf<Welcome>() { return Type::Welcome; }
template <> constexpr Type typeOf<Refused>() { return Type::Refused; }
template <> constexpr Type typeOf<Chunk>() { return Type::Chunk; }
template <> constexpr Type typeOf<Event>() { return Type::Event; }
template <> constexpr Type typeOf<Health>() { return Type::Health; }
template <> constexpr Type typeOf<Alarm>() { return Type::Alarm; }
template <> constexpr Type typeOf<Port>() { return Type::Port; }
template <> constexpr Type typeOf<Reply>() { return Type::Reply; }

// Each message's fields, in the order they travel; one list for both directions.
template <typename S> void fields(S &s, Attach &m) { s % m.version % m.run % m.after; }
template <typename S> void fields(S &s, Open &m) { s % m.request; }
template <typename S> void fields(S &s, Close &m) { s % m.request; }
template <typename S> void fields(S &s, Settings &m) { s % m.request % m.choice; }
template <typename S> void fields(S &s, Keys &m) { s % m.request % m.text; }
template <typename S> void fields(S &s, Welcome &m) { s % m.version % m.run % m.first % m.next % m.captureFolder; }
template <typename S> void fields(S &s, Refused &m) { s % m.text; }
template <typename S> void fields(S &s, Chunk &m) { s % m.number % m.kind % m.bytes; }
template <typename S> void fields(S &s, Event &m) { s % m.kind % m.text; }
template <typename S> void fields(S &s, Health &m)
{
    s % m.tone % m.state % m.counts % m.lastRecord % m.toolTip % m.alarmRaised;
}
template <typename S> void fields(S &s, Alarm &m) { s % m.raises % m.name % m.summary % m.detail; }
template <typename S> void fields(S &s, Port &m) { s % m.open % m.capturing % m.device % m.choice; }
template <typename S> void fields(S &s, Reply &m) { s % m.request % m.ok % m.text; }

// One operator for both directions, so that a field list cannot differ between them.
struct Out
{
    Writer w;
    template <typename T> Out &operator%(const T &value)
    {
        if constexpr (std::is_enum_v<T>)
            w << std::underlying_type_t<T>(value);
        else
            w << value;
        return *this;
    }
};
struct In
{
    Reader r;
    template <typename T> In &operator%(T &value)
    {
        if constexpr (std::is_enum_v<T>) {
            std::underlying_type_t<T> raw {};
            r >> raw;
            value = T(raw);
        } else {
            r >> value;
        }
        return *this;
    }
};

template <typename T> std::optional<Message> read(QDataStream &stream)
{
    T message;
    In in { Reader { stream } };
    fields(in, message);
    if (stream.status() != QDataStream::Ok || !stream.atEnd())
        return std::nullopt;
    return message;
}
}

QByteArray encode(const Message &message)
{
    QByteArray payload;
    QDataStream stream(&payload, QIODevice::WriteOnly);
    stream.setByteOrder(QDataStream::BigEndian);
    std::visit(
        [&stream](const auto &m) {
            using T = std::decay_t<decltype(m)>;
            Out out { Writer { stream } };
            out % typeOf<T>();
            fields(out, const_cast<T &>(m));
        },
        message);
    return payload;
}

std::optional<Message> decode(const QByteArray &payload, QString *why)
{
    QDataStream stream(payload);
    stream.setByteOrder(QDataStream::BigEndian);
    quint8 type = 0;
    stream >> type;
    std::optional<Message> message;
    bool known = true;
    switch (Type(type)) {
    case Type::Attach: message = read<Attach>(stream); break;
    case Type::Open: message = read<Open>(stream); break;
    case Type::Close: message = read<Close>(stream); break;
    case Type::Settings: message = read<Settings>(stream); break;
    case Type::Keys: message = read<Keys>(stream); break;
    case Type::Welcome: message = read<Welcome>(stream); break;
    case Type::Refused: message = read<Refused>(stream); break;
    case Type::Chunk: message = read<Chunk>(stream); break;
    case Type::Event: message = read<Event>(stream); break;
    case Type::Health: message = read<Health>(stream); break;
    case Type::Alarm: message = read<Alarm>(stream); break;
    case Type::Port: message = read<Port>(stream); break;
    case Type::Reply: message = read<Reply>(stream); break;
    default: known = false; break;
    }
    if (!message && why)
        *why = known ? QStringLiteral("a malformed message of type 0x%1").arg(type, 2, 16, QLatin1Char('0'))
                     : QStringLiteral("an unknown message type 0x%1").arg(type, 2, 16, QLatin1Char('0'));
    return message;
}
}
