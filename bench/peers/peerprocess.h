#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <thread>

// A terminal program users run instead of channel 1, as it is started and quit.
struct Peer
{
    std::string name;
    std::string command;   // with the log file and device filled in
    const char *readyText; // what it prints once the device is open
    const char *quitKeys;  // its own way to quit, which writes out its log
};

// picocom or tio logging `device` into `log`.
Peer peerFor(const std::string &name, const std::string &log, const std::string &device);

// One peer under `script`, its terminal output drained and counted.
class PeerProcess
{
public:
    explicit PeerProcess(const Peer &peer) : m_peer(peer) {}
    ~PeerProcess() { finish(); }
    PeerProcess(const PeerProcess &) = delete;
    PeerProcess &operator=(const PeerProcess &) = delete;

    // Starts it; true once it says the device is open.
    bool start();

    pid_t pid() const { return m_pid; }
    pid_t scriptPid() const { return m_script; }
    // Bytes the peer wrote to its terminal since it was ready, carriage returns left
    // out (the terminal adds one before each line feed; the stream has none).
    std::int64_t shown() const { return m_shown.load(); }

    // Quits the peer its own way; true once it and `script` are gone.
    bool quit(int timeoutMs);
    void finish();

private:
    void drain();

    Peer m_peer;
    int m_in[2] = { -1, -1 };
    int m_out[2] = { -1, -1 };
    pid_t m_script = -1;
    pid_t m_pid = -1;
    std::thread m_drain;
    std::atomic<bool> m_ready { false };
    std::atomic<std::int64_t> m_shown { 0 };
};
