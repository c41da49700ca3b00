#pragma once

#include "bytestream.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

// Plays the far end of a pseudo-terminal from a thread of its own: either the whole
// stream as fast as the reader takes it, or fixed-size records at a fixed interval,
// noting when each record went in.
class PtyFeeder
{
public:
    PtyFeeder(int masterFd, const ByteStream &stream) : m_fd(masterFd), m_stream(stream) {}
    ~PtyFeeder();

    void startFlow(std::int64_t bytes);
    void startRecords(int records, int recordSize, int intervalUs); // bytes, microseconds
    void join();
    // Gives up on what is left, as soon as the write under way would wait: a reader that
    // stopped reading must not hold the benchmark.
    void cancel() { m_cancelled = true; }

    bool done() const { return m_done.load(); }
    bool failed() const { return m_failed.load(); }
    std::int64_t startNs() const { return m_startNs; }   // before the first write
    std::int64_t endNs() const { return m_endNs.load(); } // after the last write returned
    // CPU the feeding thread used, known once done(); subtracted from the reader's
    // CPU when both share a process.
    double cpuSeconds() const { return m_cpu.load(); }
    // Monotonic time just before record i was written.
    std::int64_t writtenNs(int i) const { return m_written[std::size_t(i)].load(); }

private:
    bool writeAll(const char *bytes, std::int64_t count);

    int m_fd = -1;
    const ByteStream &m_stream;
    std::thread m_thread;
    std::atomic<bool> m_done { false };
    std::atomic<bool> m_failed { false };
    std::atomic<bool> m_cancelled { false };
    std::int64_t m_startNs = 0;
    std::atomic<std::int64_t> m_endNs { 0 };
    std::atomic<double> m_cpu { 0 };
    std::unique_ptr<std::atomic<std::int64_t>[]> m_written;
};
