#include "shutdownsignals.h"

#include <QSocketNotifier>

#ifdef Q_OS_WIN
#include <QWinEventNotifier>

#include <atomic>

#include <windows.h>
#endif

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

#ifdef Q_OS_WIN
// Windows ends the process when the handler returns from a closed console, a logoff or a
// shutdown; the handler holds it until the stop has run, at most this long.
constexpr DWORD kEndingWaitMs = 20000;
// Set by the handler's thread, read by the event loop; "stopped" once the instance is gone.
HANDLE g_arrived = nullptr;
HANDLE g_stopped = nullptr;
std::atomic<int> g_lastEvent { -1 };

BOOL WINAPI onConsoleEvent(DWORD event)
{
    g_lastEvent = int(event);
    SetEvent(g_arrived);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        WaitForSingleObject(g_stopped, kEndingWaitMs);
    return TRUE;
}

QString lastWindowsError(const QString &what)
{
    return what + QStringLiteral(": ") + qt_error_string(int(GetLastError()));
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
    connect(static_cast<QSocketNotifier *>(m_notifier), &QSocketNotifier::activated, this, &ShutdownSignals::readPipe);
#endif
#ifdef Q_OS_WIN
    // Ctrl+C, Ctrl+Break, the console closed, logoff and shutdown: the handler's thread only
    // sets an event, which the event loop waits on.
    g_arrived = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!g_arrived || !g_stopped) {
        m_errorString = lastWindowsError(QStringLiteral("Cannot make the console's stop event"));
        return;
    }
    if (!SetConsoleCtrlHandler(onConsoleEvent, TRUE)) {
        m_errorString = lastWindowsError(QStringLiteral("Cannot handle the console's stop events"));
        return;
    }
    auto *notifier = new QWinEventNotifier(g_arrived, this);
    connect(notifier, &QWinEventNotifier::activated, this, [this] { Q_EMIT received(g_lastEvent); });
    m_notifier = notifier;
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
#ifdef Q_OS_WIN
    // The stop has run: a handler holding a closing console lets the process end.
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    delete m_notifier;
    m_notifier = nullptr;
    // Left open: a handler may still be waiting on it as the process ends.
    if (g_stopped)
        SetEvent(g_stopped);
    if (g_arrived)
        CloseHandle(g_arrived);
    g_arrived = nullptr;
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
