#pragma once

#include <QString>
#include <QStringList>

// Whether a capture service runs beside the window: the machine's, or one started with
// --config in this session (its socket under XDG_RUNTIME_DIR). A connect to a local socket,
// given up after a short deadline.
namespace ServiceProbe {
QStringList socketNames();
// The first socket a service answers on, or empty.
QString answering();
// What the window's channel 1 says while a service has the port; empty when none runs.
QString ownerText();
}
