#include "floodingpeer.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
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
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listener < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_listener, 4) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        ::close(m_listener);
        m_listener = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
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
