#include "ptyfeeder.h"

#include "procstats.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <unistd.h>

namespace {
constexpr std::int64_t kBlock = 1 << 16; // bytes per write
}

PtyFeeder::~PtyFeeder()
{
    join();
}

void PtyFeeder::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

bool PtyFeeder::writeAll(const char *bytes, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, bytes + done, std::size_t(count - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if ((n < 0 && errno != EAGAIN && errno != EINTR) || m_cancelled)
            return false;
        // The reader has not taken the last block yet: wait until it has room.
        pollfd p { m_fd, POLLOUT, 0 };
        ::poll(&p, 1, 100);
    }
    return true;
}

void PtyFeeder::startFlow(std::int64_t bytes)
{
    m_startNs = ProcStats::nowNs();
    m_thread = std::thread([this, bytes] {
        std::vector<char> block(kBlock);
        for (std::int64_t at = 0; at < bytes; at += kBlock) {
            const std::int64_t n = std::min(kBlock, bytes - at);
            m_stream.fill(at, block.data(), n);
            if (!writeAll(block.data(), n)) {
                m_failed = true;
                break;
            }
        }
        m_endNs = ProcStats::nowNs();
        m_cpu = ProcStats::threadCpuSeconds(pthread_self());
        m_done = true;
    });
}

void PtyFeeder::startRecords(int records, int recordSize, int intervalUs)
{
    m_written = std::make_unique<std::atomic<std::int64_t>[]>(std::size_t(records));
    // Made before the first is due, so that the thread only writes and waits: under
    // callgrind its instructions then hardly count beside the reader's.
    std::vector<char> all(std::size_t(records) * std::size_t(recordSize));
    m_stream.fill(0, all.data(), std::int64_t(all.size()));
    m_startNs = ProcStats::nowNs();
    m_thread = std::thread([this, records, recordSize, intervalUs, all = std::move(all)] {
        timespec next {};
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int i = 0; i < records; ++i) {
            const char *record = all.data() + std::size_t(i) * std::size_t(recordSize);
            m_written[std::size_t(i)] = ProcStats::nowNs();
            if (!writeAll(record, recordSize)) {
                m_failed = true;
                break;
            }
            next.tv_nsec += long(intervalUs) * 1000;
            while (next.tv_nsec >= 1000000000) {
                next.tv_nsec -= 1000000000;
                ++next.tv_sec;
            }
            clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
        m_endNs = ProcStats::nowNs();
        m_cpu = ProcStats::threadCpuSeconds(pthread_self());
        m_done = true;
    });
}
