// A viewer as a process of its own, for what a test's own client cannot be: another user, or
// stopped with SIGSTOP. Attaches to the socket given and says on standard output, a line each,
// "attached", "bytes N" (all chunk bytes so far), "refused TEXT" and "detached TEXT"; it ends
// once detached. With a FILE, appends every chunk's bytes to it, as the box gets them.
#include "viewerclient.h"

#include <QCoreApplication>
#include <QFile>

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
    const QStringList arguments = app.arguments();
    if (arguments.size() != 2 && arguments.size() != 3) {
        std::fputs("usage: viewerwatch SOCKET [FILE]\n", stderr);
        return 2;
    }
    QFile shown;
    if (arguments.size() == 3) {
        shown.setFileName(arguments.at(2));
        if (!shown.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
            std::fputs(qPrintable(QStringLiteral("viewerwatch: %1: %2\n").arg(shown.fileName(), shown.errorString())), stderr);
            return 1;
        }
    }
    ViewerClient client;
    qint64 bytes = 0;
    QObject::connect(&client, &ViewerClient::attached, &app, [] { say(QStringLiteral("attached")); });
    QObject::connect(&client, &ViewerClient::chunk, &app, [&](quint64, ViewerMessages::ChunkKind, const QByteArray &piece) {
        if (shown.isOpen() && shown.write(piece) != piece.size()) {
            say(QStringLiteral("detached cannot write %1: %2").arg(shown.fileName(), shown.errorString()));
            QCoreApplication::exit(1);
            return;
        }
        bytes += piece.size();
        say(QStringLiteral("bytes %1").arg(bytes));
    });
    QObject::connect(&client, &ViewerClient::refused, &app, [](const QString &text) { say(QStringLiteral("refused ") + text); });
    QObject::connect(&client, &ViewerClient::detached, &app, [&client] {
        say(QStringLiteral("detached ") + client.errorString());
        QCoreApplication::exit(0);
    });
    client.attach(arguments.at(1));
    return app.exec();
}
