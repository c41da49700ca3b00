#pragma once

#include <QString>

class QLocalServer;

// Listens on name, taking over a socket file a stopped service left (the caller holds the
// service's lock); false with why.
bool listenTakingOver(QLocalServer &server, const QString &name, QString *why);
