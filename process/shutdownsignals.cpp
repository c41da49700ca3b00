#include "shutdownsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_UNIX
constexpr int kStopSignals[] = { SIGTERM, SIGINT, SIGHUP };
// The pipe's ends; the handler may only touch plain integers.
volatile sig_atomic_t g_writeEnd = -1;
int g_readEnd = -1;

extern "C" void onStopSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a byte that will wake the loop.
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    errno = savedErrno;
}

bool makePipe(QString *why)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        *why = QStringLiteral("Cannot make the signal pipe: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    for (int end : ends) {
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    return true;
}
#endif
}

ShutdownSignals::ShutdownSignals(QObject *parent)
    : QObject(parent)
{
#ifdef Q_OS_UNIX
    std::signal(SIGXFSZ, SIG_IGN);
    if (!makePipe(&m_errorString))
        return;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted reads and writes go on by themselves.
    action.sa_flags = SA_RESTART;
    for (int signalNumber : kStopSignals) {
        if (::sigaction(signalNumber, &action, nullptr) != 0) {
            m_errorString = QStringLiteral("Cannot handle signal %1: %2")
                                .arg(signalNumber)
                                .arg(QString::fromLocal8Bit(std::strerror(errno)));
            return;
        }
    }
    m_notifier = new QSocketNotifier(g_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);
#endif
}

ShutdownSignals::~ShutdownSignals()
{
#ifdef Q_OS_UNIX
    // Back to the default: a signal after this ends the process as usual.
    for (int signalNumber : kStopSignals)
        std::signal(signalNumber, SIG_DFL);
    if (g_readEnd >= 0)
        ::close(g_readEnd);
    if (g_writeEnd >= 0)
        ::close(g_writeEnd);
    g_readEnd = -1;
    g_writeEnd = -1;
#endif
}

void ShutdownSignals::readPipe()
{
#ifdef Q_OS_UNIX
    unsigned char bytes[16];
    ssize_t n = 0;
    while ((n = ::read(g_readEnd, bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < n; ++i)
            Q_EMIT received(bytes[i]);
    }
#endif
}
