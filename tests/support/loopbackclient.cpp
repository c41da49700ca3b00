/*
 * Connects TCP clients from a chosen loopback address and builds test bytes.
 */
#include "loopbackclient.h"

#include <QHostAddress>

std::unique_ptr<QTcpSocket> connectFrom(const QString &fromAddress, quint16 port)
{
    auto socket = std::make_unique<QTcpSocket>();
    // Must precede connecting, which fixes the source address.
    if (!socket->bind(QHostAddress(fromAddress)))
        return nullptr;
    socket->connectToHost(QHostAddress::LocalHost, port);
    if (!socket->waitForConnected(3000)) // milliseconds
        return nullptr;
    return socket;
}

QByteArray everyByteValue()
{
    QByteArray out;
    // An int, since eight bits never reach 256.
    for (int v = 0; v < 256; ++v)
        out.append(char(v));
    return out;
}
