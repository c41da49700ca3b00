// A viewer as a process of its own, for what a test's own client cannot be: another user, or
// stopped with SIGSTOP. Attaches to the socket given and says on standard output, a line each,
// "attached", "bytes N" (all chunk bytes so far), "refused TEXT" and "detached TEXT"; it ends
// once detached.
#include "viewerclient.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: viewerwatch SOCKET\n", stderr);
        return 2;
    }
    ViewerClient client;
    qint64 bytes = 0;
    QObject::connect(&client, &ViewerClient::attached, &app, [] { say(QStringLiteral("attached")); });
    QObject::connect(&client, &ViewerClient::chunk, &app, [&bytes](quint64, ViewerMessages::ChunkKind, const QByteArray &piece) {
        bytes += piece.size();
        say(QStringLiteral("bytes %1").arg(bytes));
    });
    QObject::connect(&client, &ViewerClient::refused, &app, [](const QString &text) { say(QStringLiteral("refused ") + text); });
    QObject::connect(&client, &ViewerClient::detached, &app, [&client] {
        say(QStringLiteral("detached ") + client.errorString());
        QCoreApplication::exit(0);
    });
    client.attach(app.arguments().at(1));
    return app.exec();
}
