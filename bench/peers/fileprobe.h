#pragma once

#include "capturecheck.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

// Watches a capture or log file from a thread of its own, reading what is appended
// and noting when the file first holds each whole record of the stream.
class FileProbe
{
public:
    FileProbe(std::string path, const ByteStream &stream, bool breaksAdded, int records, int recordSize);
    ~FileProbe();

    // On `cpu` alone when it is not negative (see CpuPlacement).
    void start(int cpu = -1);
    // Reads what is left and ends the thread.
    void stop();

    int recordsSeen() const { return m_seen.load(); }
    // Monotonic time record i was first found complete in the file.
    std::int64_t seenNs(int i) const { return m_seenNs[std::size_t(i)]; }
    const CaptureCheck &check() const { return m_check; }
    // CPU seconds its thread has used so far.
    double cpuSeconds() const { return m_cpu.load(); }

private:
    void run();
    void readNew(int fd);

    std::string m_path;
    CaptureCheck m_check;
    int m_records = 0;
    int m_recordSize = 0;
    std::unique_ptr<std::int64_t[]> m_seenNs;
    std::atomic<int> m_seen { 0 };
    std::atomic<bool> m_stop { false };
    std::atomic<double> m_cpu { 0 };
    std::int64_t m_readTo = 0;
    std::thread m_thread;
};
