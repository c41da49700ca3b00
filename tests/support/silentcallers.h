#pragma once

#include <QString>

#include <atomic>
#include <thread>
#include <vector>

// Local callers that connect to a Unix socket and then say nothing, as a hostile or
// hung local program would. The sockets are made at once; connect() starts a thread
// that connects them one after another (each connect waits until the listener takes
// it or is gone), so the event loop of the listener runs meanwhile.
class SilentCallers
{
public:
    explicit SilentCallers(int count);
    ~SilentCallers();
    SilentCallers(const SilentCallers &) = delete;
    SilentCallers &operator=(const SilentCallers &) = delete;

    bool isValid() const { return !m_sockets.empty(); }
    void connectTo(const QString &socketPath);
    // The thread has tried every socket.
    bool connectDone() const;
    // Once the thread is done: how many connected and are still held open by the
    // listener, which has neither closed its end nor been closed.
    int held() const;
    int count() const { return int(m_sockets.size()); }

private:
    std::vector<int> m_sockets;
    std::thread m_thread;
    std::atomic<bool> m_done { false };
};

// Lowers this process's open-file limit for its lifetime so that only `headroom`
// more descriptors can be opened; the holes below the highest one open now are
// filled first, so the headroom is exact.
class OpenFileLimit
{
public:
    explicit OpenFileLimit(int headroom);
    ~OpenFileLimit();
    OpenFileLimit(const OpenFileLimit &) = delete;
    OpenFileLimit &operator=(const OpenFileLimit &) = delete;

    bool isValid() const { return m_lowered; }

private:
    std::vector<int> m_fillers;
    unsigned long m_saved = 0;
    bool m_lowered = false;
};
