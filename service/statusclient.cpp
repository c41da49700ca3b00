#include "statusclient.h"

#include "statusserver.h"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace {
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 3000;
constexpr qint64 kLongestAnswer = 64 * 1024; // bytes

void print(std::FILE *out, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) != size_t(bytes.size()))
        std::perror("tarvel-capture: cannot write the status");
    std::fflush(out);
}
}

StatusClient::Exit StatusClient::ask(const QString &socketName, std::FILE *out)
{
    QLocalSocket socket;
    socket.connectToServer(socketName, QIODevice::ReadOnly);
    if (!socket.waitForConnected(kConnectMs)) {
        print(out, QStringLiteral("The capture service is not running (no answer on %1: %2)\n")
                       .arg(socketName, socket.errorString()));
        return NotRunning;
    }
    QByteArray answer;
    const QDeadlineTimer deadline(kAnswerMs);
    while (socket.state() == QLocalSocket::ConnectedState && answer.size() < kLongestAnswer && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        answer += socket.readAll();
    }
    answer += socket.readAll();
    const QString text = QString::fromUtf8(answer);
    const QString first = text.section(QLatin1Char('\n'), 0, 0);
    print(out, text.section(QLatin1Char('\n'), 1));
    if (first == StatusServer::stateWord(true))
        return Capturing;
    if (first == StatusServer::stateWord(false))
        return NotCapturing;
    print(out, QStringLiteral("The capture service gave no status on %1\n").arg(socketName));
    return NotRunning;
}
