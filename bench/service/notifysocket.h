#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

// The service manager's end of sd_notify: a unix datagram socket bound at a path, read
// by a thread of its own as systemd reads it (a manager that stops reading makes a
// sender's datagrams queue up, and a blocking sender wait). It notes every READY=1 and
// counts the datagrams.
class NotifySocket
{
public:
    explicit NotifySocket(const std::string &path);
    ~NotifySocket();
    NotifySocket(const NotifySocket &) = delete;
    NotifySocket &operator=(const NotifySocket &) = delete;

    bool isValid() const { return m_fd >= 0; }
    const std::string &path() const { return m_path; }
    // READY=1 lines seen so far, and when the last came (monotonic ns).
    int readyCount() const { return m_ready.load(); }
    std::int64_t readyNs() const { return m_readyNs.load(); }
    std::int64_t datagrams() const { return m_datagrams.load(); }
    // Waits until more than `seen` READY=1 lines have come; false at the deadline.
    bool waitReady(int seen, int timeoutMs) const; // milliseconds

private:
    void read();

    std::string m_path;
    int m_fd = -1;
    std::thread m_reader;
    std::atomic<bool> m_stop { false };
    std::atomic<int> m_ready { 0 };
    std::atomic<std::int64_t> m_readyNs { 0 };
    std::atomic<std::int64_t> m_datagrams { 0 };
};
