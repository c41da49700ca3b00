#include "silentcallers.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
constexpr int kConnectWaitS = 5; // seconds: a connect waiting for room in a full backlog gives up
}

SilentCallers::SilentCallers(int count)
{
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            break;
        const timeval wait { kConnectWaitS, 0 };
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        m_sockets.push_back(fd);
    }
    if (int(m_sockets.size()) != count) {
        for (int fd : m_sockets)
            ::close(fd);
        m_sockets.clear();
    }
}

SilentCallers::~SilentCallers()
{
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : m_sockets)
        if (fd >= 0)
            ::close(fd);
}

void SilentCallers::connectTo(const QString &socketPath)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath);
    if (path.size() >= qsizetype(sizeof address.sun_path)) {
        m_done = true;
        return;
    }
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    m_thread = std::thread([this, address] {
        for (int &fd : m_sockets) {
            // One the listener is not there for (gone, or refused) is not a caller.
            if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        m_done = true;
    });
}

bool SilentCallers::connectDone() const
{
    return m_done;
}

int SilentCallers::held() const
{
    if (!m_done)
        return -1;
    int held = 0;
    for (int fd : m_sockets) {
        if (fd < 0)
            continue;
        pollfd p { fd, POLLIN, 0 };
        if (::poll(&p, 1, 0) < 0)
            return -1;
        char byte = 0;
        const bool closed = (p.revents & (POLLHUP | POLLERR))
            || ((p.revents & POLLIN) && ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) <= 0);
        held += closed ? 0 : 1;
    }
    return held;
}

OpenFileLimit::OpenFileLimit(int headroom)
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    int highest = -1;
    DIR *dir = ::opendir("/proc/self/fd");
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        if (entry->d_name[0] != '.' && fd != ::dirfd(dir))
            highest = qMax(highest, fd);
    }
    ::closedir(dir);
    // New descriptors take the lowest free numbers: fill those below the highest.
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        if (fd > highest) {
            ::close(fd);
            break;
        }
        m_fillers.push_back(fd);
    }
    m_saved = limit.rlim_cur;
    limit.rlim_cur = rlim_t(highest + 1 + headroom);
    m_lowered = ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

OpenFileLimit::~OpenFileLimit()
{
    if (m_lowered) {
        rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
            limit.rlim_cur = rlim_t(m_saved);
            ::setrlimit(RLIMIT_NOFILE, &limit);
        }
    }
    for (int fd : m_fillers)
        ::close(fd);
}
