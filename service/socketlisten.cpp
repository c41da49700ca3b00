#include "socketlisten.h"

#include <QLocalServer>

bool listenTakingOver(QLocalServer &server, const QString &name, QString *why)
{
    QLocalServer::removeServer(name);
    if (!server.listen(name)) {
        *why = QStringLiteral("Cannot listen on %1: %2").arg(name, server.errorString());
        return false;
    }
    return true;
}
