#include "floodingpeer.h"

#include "loopbacklistener.h"

#include <QElapsedTimer>

#include <cerrno>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kPollMs = 50; // how soon a stop is noticed
constexpr qsizetype kBurstBytes = 64 * 1024;
}

FloodingPeer::FloodingPeer(const QByteArray &pattern, int floodForMs)
{
    while (m_pattern.size() < kBurstBytes)
        m_pattern += pattern;
    m_listener = listenOnLoopback(SOCK_NONBLOCK, 4, &m_port);
    if (m_listener < 0)
        return;
    m_thread = std::thread([this, floodForMs] { run(floodForMs); });
}

FloodingPeer::~FloodingPeer()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

void FloodingPeer::run(int floodForMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_stop && clock.elapsed() < floodForMs) {
        pollfd p { m_listener, POLLIN, 0 };
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            continue;
        flood(fd, floodForMs - clock.elapsed());
        ::close(fd);
    }
}

void FloodingPeer::flood(int fd, qint64 untilMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!m_stop) {
        if (clock.elapsed() >= untilMs) {
            ++m_outlasted;
            return;
        }
        pollfd p { fd, POLLOUT, 0 };
        if (::poll(&p, 1, kPollMs) <= 0)
            continue;
        if ((p.revents & (POLLERR | POLLHUP)) != 0) {
            ++m_closedOnIt;
            return;
        }
        const ssize_t sent = ::send(fd, m_pattern.constData(), size_t(m_pattern.size()), MSG_NOSIGNAL);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            ++m_closedOnIt;
            return;
        }
    }
}
