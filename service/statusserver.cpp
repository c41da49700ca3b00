#include "statusserver.h"

#include "socketlisten.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {
constexpr int kPendingCallers = 8;
}

StatusServer::StatusServer(Status status, QObject *parent)
    : QObject(parent)
    , m_status(std::move(status))
    , m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::WorldAccessOption);
    m_server->setMaxPendingConnections(kPendingCallers);
    connect(m_server, &QLocalServer::newConnection, this, &StatusServer::answer);
}

bool StatusServer::listen(const QString &name)
{
    return listenTakingOver(*m_server, name, &m_errorString);
}

QString StatusServer::stateWord(bool capturing)
{
    return capturing ? QStringLiteral("capturing") : QStringLiteral("not capturing");
}

void StatusServer::answer()
{
    while (QLocalSocket *caller = m_server->nextPendingConnection()) {
        const auto [capturing, text] = m_status();
        // Written and let go: the caller reads until the socket closes, and nothing it sends is read.
        caller->write((stateWord(capturing) + QLatin1Char('\n') + text + QLatin1Char('\n')).toUtf8());
        caller->disconnectFromServer();
        connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
        if (caller->state() == QLocalSocket::UnconnectedState)
            caller->deleteLater();
    }
}
