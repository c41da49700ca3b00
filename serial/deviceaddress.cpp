/*
 * Splits a port's name into kind, host, port and listener peer, and builds the HOST:PORT text back
 * from them. parse() takes the scheme, then the query, then host and port; the first check that
 * fails ends it through invalid(). Nothing is looked up on the network, so a host name that passes
 * may still not resolve.
 */
#include "deviceaddress.h"

namespace {
const QLatin1String kSchemeMark("://");
constexpr int kLongestHostName = 253; // characters, as DNS allows

// Works on its own copy and leaves the fields already parsed in it, so kind must be checked before
// host or port is used.
DeviceAddress invalid(DeviceAddress a, const QString &why)
{
    a.kind = DeviceAddress::Kind::Invalid;
    a.error = QStringLiteral("Invalid device address \"%1\": %2").arg(a.name, why);
    return a;
}

bool isHostNameChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('.');
}

// A literal address, an IPv6 one with or without brackets.
QHostAddress literal(QString text)
{
    if (text.startsWith(QLatin1Char('[')) && text.endsWith(QLatin1Char(']')))
        text = text.mid(1, text.size() - 2);
    // QHostAddress also takes scope ids and odd IPv4 forms; keep to plain ones.
    if (text.isEmpty() || text.contains(QLatin1Char('%')))
        return {};
    QHostAddress address;
    if (!address.setAddress(text))
        return {};
    return address;
}
}

DeviceAddress DeviceAddress::parse(const QString &text)
{
    DeviceAddress a;
    a.name = text.trimmed();
    const qsizetype mark = a.name.indexOf(kSchemeMark);
    // Text without :// keeps the default kind, Path, while "://x" has an empty scheme and is
    // refused below.
    if (mark < 0)
        return a; // a device path

    const QString scheme = a.name.left(mark).toLower();
    if (scheme == QLatin1String("tcp"))
        a.kind = Kind::TcpClient;
    else if (scheme == QLatin1String("tcp-listen"))
        a.kind = Kind::TcpListen;
    else if (scheme == QLatin1String("rfc2217"))
        a.kind = Kind::Rfc2217;
    else
        return invalid(a, QStringLiteral("the kind must be tcp, tcp-listen or rfc2217"));

    QString rest = a.name.mid(mark + kSchemeMark.size());
    QString query;
    if (const qsizetype q = rest.indexOf(QLatin1Char('?')); q >= 0) {
        query = rest.mid(q + 1);
        rest = rest.left(q);
        if (a.kind != Kind::TcpListen)
            return invalid(a, QStringLiteral("only tcp-listen takes a ?from= part"));
    }
    if (rest.contains(QLatin1Char('/')) || rest.contains(QLatin1Char('@')))
        return invalid(a, QStringLiteral("expected HOST:PORT with nothing before or after it"));

    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        // With "[::1]:2217" the bracket closes at index 4, the host is "::1" and the port text
        // starts at index 6. With nothing after the bracket mid() gives an empty string, so the
        // address is refused.
        if (close < 0 || rest.mid(close + 1, 1) != QLatin1String(":"))
            return invalid(a, QStringLiteral("expected [IPv6 address]:PORT"));
        a.host = rest.mid(1, close - 1);
        if (literal(a.host).protocol() != QAbstractSocket::IPv6Protocol)
            return invalid(a, QStringLiteral("\"%1\" is not an IPv6 address").arg(a.host));
        portText = rest.mid(close + 2);
    } else {
        // The last colon splits, so an unbracketed "::1:80" leaves "::1" as the host and gets the
        // hint about brackets.
        const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
        if (colon < 0)
            return invalid(a, QStringLiteral("the port number is missing (HOST:PORT)"));
        a.host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (a.host.contains(QLatin1Char(':')))
            return invalid(a, QStringLiteral("write an IPv6 address in brackets, as [::1]:PORT"));
        if (a.host.isEmpty())
            return invalid(a, QStringLiteral("the host is missing (HOST:PORT)"));
        if (a.host.size() > kLongestHostName || !std::all_of(a.host.cbegin(), a.host.cend(), isHostNameChar))
            return invalid(a, QStringLiteral("\"%1\" is not a host name or address").arg(a.host));
    }

    bool ok = false;
    // Longer text is not converted and leaves ok false. The digit check is needed as well, because
    // toUInt() also takes forms such as "+80".
    const uint port = portText.size() <= 5 ? portText.toUInt(&ok) : 0;
    if (!ok || port < 1 || port > 65535 || !std::all_of(portText.cbegin(), portText.cend(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        }))
        return invalid(a, QStringLiteral("the port must be a number from 1 to 65535"));
    a.port = quint16(port);

    if (a.kind == Kind::TcpListen) {
        if (literal(a.host).isNull())
            return invalid(a, QStringLiteral("listen on a literal address, such as 0.0.0.0 or a LAN address"));
        // A null query means there was no question mark; a bare one gives an empty query, which is
        // not null and is refused.
        if (!query.isNull()) {
            if (!query.startsWith(QLatin1String("from=")))
                return invalid(a, QStringLiteral("the only option is ?from=ADDRESS"));
            a.from = literal(query.mid(5));
            if (a.from.isNull())
                return invalid(a, QStringLiteral("?from= needs a literal address"));
        }
    }
    return a;
}

// The host of a bracketed address is stored without its brackets, so a colon in it marks IPv6:
// "::1" and 2217 give "[::1]:2217".
QString DeviceAddress::endpoint() const
{
    const bool v6 = host.contains(QLatin1Char(':'));
    return (v6 ? QLatin1Char('[') + host + QLatin1Char(']') : host) + QLatin1Char(':') + QString::number(port);
}
