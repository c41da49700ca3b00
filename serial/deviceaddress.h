#pragma once

#include <QHostAddress>
#include <QString>

// What a port number names, taken apart: a device path or one of the network forms
// tcp://HOST:PORT, tcp-listen://ADDRESS:PORT[?from=ADDRESS] and rfc2217://HOST:PORT.
// The text comes from the store or the dialog, so anything else is refused whole
// rather than guessed at: no user part, no path, no other query, no default address.
struct DeviceAddress
{
    enum class Kind { Path, TcpClient, TcpListen, Rfc2217, Invalid };

    static DeviceAddress parse(const QString &name);

    // HOST:PORT as the failure texts show it, an IPv6 address in brackets.
    QString endpoint() const;

    Kind kind = Kind::Path;
    QString name;         // the text as given
    QString host;         // a host name or a literal address; always literal for a listener
    quint16 port = 0;
    QHostAddress from;    // the only peer a listener takes; null for any
    QString error;        // why an Invalid address is refused
};
