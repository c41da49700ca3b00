#include "notifysocket.h"

#include "procstats.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int kLookMs = 50; // how soon the reader sees it should stop
}

NotifySocket::NotifySocket(const std::string &path)
    : m_path(path)
{
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    ::unlink(path.c_str());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_reader = std::thread([this] { read(); });
}

NotifySocket::~NotifySocket()
{
    if (m_fd < 0)
        return;
    m_stop = true;
    m_reader.join();
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

void NotifySocket::read()
{
    char datagram[4096];
    while (!m_stop) {
        const ssize_t n = ::recv(m_fd, datagram, sizeof datagram - 1, 0);
        if (n < 0) {
            pollfd p { m_fd, POLLIN, 0 };
            ::poll(&p, 1, kLookMs);
            continue;
        }
        const std::int64_t now = ProcStats::nowNs();
        ++m_datagrams;
        datagram[n] = 0;
        // One datagram may carry several lines.
        for (const char *line = datagram; line && *line; line = std::strchr(line, '\n')) {
            if (*line == '\n')
                ++line;
            if (std::strncmp(line, "READY=1", 7) == 0 && (line[7] == 0 || line[7] == '\n')) {
                m_readyNs = now;
                ++m_ready;
            }
        }
    }
}

bool NotifySocket::waitReady(int seen, int timeoutMs) const
{
    const std::int64_t deadline = ProcStats::nowNs() + std::int64_t(timeoutMs) * 1000000;
    while (m_ready.load() <= seen) {
        if (ProcStats::nowNs() > deadline)
            return false;
        ProcStats::sleepMs(1);
    }
    return true;
}
