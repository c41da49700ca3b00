#include "mutebuspeer.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr int kBacklog = 64; // connections taken without an accept
}

MuteBusPeer::MuteBusPeer()
{
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray path = QFile::encodeName(m_dir.filePath(QStringLiteral("bus")));
    sockaddr_un at {};
    at.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof at.sun_path) {
        m_why = QStringLiteral("socket path too long");
        return;
    }
    std::memcpy(at.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&at), sizeof at) != 0 || ::listen(fd, kBacklog) != 0) {
        m_why = QStringLiteral("cannot listen on %1: %2").arg(QFile::decodeName(path), QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
        return;
    }
    m_fd = fd;
    m_address = "unix:path=" + path;
}

MuteBusPeer::~MuteBusPeer()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
