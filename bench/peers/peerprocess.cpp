#include "peerprocess.h"

#include "displayserver.h"
#include "procstats.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
void pause(int ms)
{
    ProcStats::sleepMs(ms);
}

pid_t childOf(pid_t parent)
{
    const std::vector<pid_t> tree = DisplayServer::tree(parent);
    return tree.size() > 1 ? tree[1] : -1;
}
}

Peer peerFor(const std::string &name, const std::string &log, const std::string &device)
{
    if (name == "tio")
        return { name, "tio --log --log-file " + log + " " + device, "Connected", "\x14q" };
    return { name, "picocom -b 115200 --nolock --logfile " + log + " " + device, "Terminal ready", "\x01\x18" };
}

bool PeerProcess::start()
{
    if (::pipe(m_in) != 0 || ::pipe(m_out) != 0)
        return false;
    m_script = ::fork();
    if (m_script == 0) {
        ::dup2(m_in[0], 0);
        ::dup2(m_out[1], 1);
        ::dup2(m_out[1], 2);
        for (int fd : { m_in[0], m_in[1], m_out[0], m_out[1] })
            ::close(fd);
        ::execlp("script", "script", "-qfec", m_peer.command.c_str(), "/dev/null", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(m_in[0]);
    ::close(m_out[1]);
    m_drain = std::thread([this] { drain(); });
    for (int i = 0; i < 1000 && !m_ready; ++i)
        pause(10);
    for (int i = 0; i < 100 && m_pid <= 0; ++i) {
        m_pid = childOf(m_script);
        if (m_pid <= 0)
            pause(10);
    }
    return m_ready && m_pid > 0;
}

bool PeerProcess::quit(int timeoutMs)
{
    if (m_script <= 0)
        return true;
    const ssize_t n = ::write(m_in[1], m_peer.quitKeys, std::strlen(m_peer.quitKeys));
    (void)n;
    for (int waited = 0; waited < timeoutMs; ++waited) {
        if (::waitpid(m_script, nullptr, WNOHANG) == m_script) {
            m_script = -1;
            return true;
        }
        pause(1);
    }
    return false;
}

void PeerProcess::finish()
{
    if (m_script > 0) {
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        pause(200);
        ::kill(m_script, SIGKILL);
        if (m_pid > 0)
            ::kill(m_pid, SIGKILL);
        ::waitpid(m_script, nullptr, 0);
        m_script = -1;
    }
    if (m_in[1] >= 0) {
        ::close(m_in[1]);
        m_in[1] = -1;
    }
    if (m_drain.joinable())
        m_drain.join();
    if (m_out[0] >= 0) {
        ::close(m_out[0]);
        m_out[0] = -1;
    }
}

void PeerProcess::drain()
{
    std::string head;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(m_out[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        std::int64_t from = 0;
        if (!m_ready) {
            head.append(buffer, std::size_t(n));
            const std::size_t at = head.find(m_peer.readyText);
            if (at == std::string::npos)
                continue;
            // Whatever came after the line that says so is data.
            const std::size_t lineEnd = head.find('\n', at);
            if (lineEnd == std::string::npos)
                continue; // wait for the end of that line
            m_ready = true;
            const std::int64_t rest = std::int64_t(head.size() - lineEnd - 1);
            from = n - rest;
        }
        std::int64_t count = 0;
        for (ssize_t i = from; i < n; ++i)
            count += buffer[i] != '\r';
        m_shown += count;
    }
}
