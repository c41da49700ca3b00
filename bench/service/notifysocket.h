#pragma once

#include <cstdint>
#include <string>

// The service manager's end of sd_notify: a unix datagram socket bound at a path, whose
// datagrams say READY=1, STATUS=... as a service starts.
class NotifySocket
{
public:
    explicit NotifySocket(const std::string &path);
    ~NotifySocket();
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool isValid() const { return m_fd >= 0; }
    const std::string &path() const { return m_path; }
    // Waits until a datagram holding the line READY=1 comes; false at the deadline.
    bool waitReady(int timeoutMs); // milliseconds
    // Drops what a service said before, so that the next wait sees only what follows.
    void drain();

private:
    std::string m_path;
    int m_fd = -1;
};
