#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

// Whether the session bus answers: a connection to its socket, the EXTERNAL
// handshake and the bus's Hello, all within one deadline. Qt's bus connection
// waits on each of these without a bound it can be given, so a bus that accepts
// and never speaks (a stopped daemon, a dead peer) is found here first. Blocks
// its caller for at most the timeout; only Unix socket addresses are probed.
namespace SessionBusProbe {
struct Result
{
    bool answered = false;
    bool probed = false; // false for an address of another transport, which is left alone
    QString why;         // what did not answer, for people
};

Result probe(const QByteArray &address, int timeoutMs);

// The address DBUS_SESSION_BUS_ADDRESS names; as the program found it at start,
// even after setAsideIfMute().
QByteArray sessionAddress();

// At start, before anything of Qt's touches the session bus: when the session
// bus does not answer within the timeout, points the session bus at an address
// that fails at once, so that Qt's accessibility bridge, tray and theme give up
// at once instead of holding the window, and keeps the real one for
// sessionAddress() and for child processes. Returns why, or empty when the bus
// answered or was not probed.
QString setAsideIfMute(int timeoutMs);
// Why the session bus was set aside at start; empty when it was not.
QString setAsideNote();
// This process's environment with the session bus as it was at start: for the programs it runs.
QProcessEnvironment childEnvironment();
}
