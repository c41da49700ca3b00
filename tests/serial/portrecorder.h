#pragma once

#include "mscomm.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <algorithm>
#include <functional>

// A port on a device name, recording every notification; a receive notification
// reads Input as the window's handler does.
struct PortRecorder
{
    MSComm port;
    QList<int> codes;
    QByteArray received;
    QList<QByteArray> chunks; // what each read of Input returned, empty reads left out
    QByteArray receivedAtEof; // what the handler had been given when EvEOF came
    int receiveDepth = 0;
    int deepestReceive = 0;
    std::function<void()> afterInput; // runs inside the receive handler, after it read Input

    explicit PortRecorder(const QString &name)
    {
        port.setDeviceResolver([name](int) { return name; });
        QObject::connect(&port, &MSComm::OnComm, &port, [this] {
            const int code = port.CommEvent();
            codes << code;
            if (code == MSComm::EvEOF)
                receivedAtEof = received;
            if (code != MSComm::EvReceive)
                return;
            deepestReceive = std::max(deepestReceive, ++receiveDepth);
            const QByteArray chunk = port.Input();
            if (!chunk.isEmpty())
                chunks << chunk;
            received += chunk;
            if (afterInput)
                afterInput();
            --receiveDepth;
        });
    }
    int count(int code) const { return int(codes.count(code)); }
};
