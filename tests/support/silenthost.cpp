#include "silenthost.h"

#include "loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

SilentHost::SilentHost()
{
    m_listener = listenOnLoopback(0, 0, &m_port);
    if (m_listener < 0)
        return;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(m_port);
    // The one connection a backlog of 0 holds; it stays unaccepted.
    const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (filler < 0)
        return;
    if (::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(filler);
        return;
    }
    m_filler = filler;
}

SilentHost::~SilentHost()
{
    if (m_filler >= 0)
        ::close(m_filler);
    if (m_listener >= 0)
        ::close(m_listener);
}
