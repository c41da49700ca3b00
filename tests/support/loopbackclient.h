#pragma once

#include <QByteArray>
#include <QString>
#include <QTcpSocket>

#include <memory>

// A TCP client of the program's listener on 127.0.0.1, bound to the given loopback
// address so the listener sees it come from there; nullptr when it cannot connect.
std::unique_ptr<QTcpSocket> connectFrom(const QString &fromAddress, quint16 port);

// The 256 byte values in order.
QByteArray everyByteValue();
