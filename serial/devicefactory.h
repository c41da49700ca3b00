#pragma once

#include "linesource.h"
#include "portdevice.h"

#include <QString>

#include <memory>

// Picks the transport a device name asks for; the one place that knows them all.
namespace DeviceFactory {
// The device a port number names: a device path, tcp://HOST:PORT,
// tcp-listen://ADDRESS:PORT[?from=ADDRESS] or rfc2217://HOST:PORT. An address
// that does not parse gives a device whose open fails with the reason.
// listenerIdleLimit: milliseconds after which a listener's silent caller gives way
// to a new one, 0 never.
std::unique_ptr<PortDevice> create(const QString &name, const LineSourceFactory &lineSources,
                                   qint64 listenerIdleLimit);
}
