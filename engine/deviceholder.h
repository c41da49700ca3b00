#pragma once

#include <QString>

class MSComm;

// Two port numbers, or a by-id link and the tty it points at, can name one device,
// and a device can be open in one channel only: the second open would fail with the
// lock's own words. This says instead which channel holds it.
namespace DeviceHolder {
// Empty when `holder` is closed, on another device than `device` or when `device`
// is a network address; otherwise
// "Com<portNumber> (<device>) is already open in <holderName>", where a device that
// leads elsewhere (a link) reads "<device> -> <the device it leads to>".
QString heldBy(int portNumber, const QString &device, const MSComm &holder, const QString &holderName);
}
