#include "notifysocket.h"

#include "procstats.h"

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
}

NotifySocket::~NotifySocket()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    ::unlink(m_path.c_str());
}

bool NotifySocket::waitReady(int timeoutMs)
{
    const std::int64_t deadline = ProcStats::nowNs() + std::int64_t(timeoutMs) * 1000000;
    char datagram[4096];
    while (m_fd >= 0) {
        const ssize_t n = ::recv(m_fd, datagram, sizeof datagram - 1, 0);
        if (n > 0) {
            datagram[n] = 0;
            // One datagram may carry several lines.
            for (const char *line = datagram; line; line = std::strchr(line, '\n')) {
                if (*line == '\n')
                    ++line;
                if (std::strncmp(line, "READY=1", 7) == 0 && (line[7] == 0 || line[7] == '\n'))
                    return true;
            }
            continue;
        }
        const std::int64_t left = deadline - ProcStats::nowNs();
        if (left <= 0)
            return false;
        pollfd p { m_fd, POLLIN, 0 };
        ::poll(&p, 1, int(left / 1000000) + 1);
    }
    return false;
}

void NotifySocket::drain()
{
    char datagram[4096];
    while (m_fd >= 0 && ::recv(m_fd, datagram, sizeof datagram, 0) > 0) {
    }
}
