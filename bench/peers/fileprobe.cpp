#include "fileprobe.h"

#include "cpuplacement.h"
#include "procstats.h"

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr long kPollInterval = 50000; // nanoseconds between looks at the file size
}

FileProbe::FileProbe(std::string path, const ByteStream &stream, bool breaksAdded, int records, int recordSize)
    : m_path(std::move(path))
    , m_check(stream, breaksAdded)
    , m_records(records)
    , m_recordSize(recordSize)
    , m_seenNs(std::make_unique<std::int64_t[]>(std::size_t(records)))
{
}

FileProbe::~FileProbe()
{
    stop();
}

void FileProbe::start(int cpu)
{
    m_thread = std::thread([this, cpu] {
        if (cpu >= 0)
            CpuPlacement::moveTo(cpu);
        run();
    });
}

void FileProbe::stop()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

void FileProbe::readNew(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size <= m_readTo)
        return;
    const std::int64_t now = ProcStats::nowNs();
    std::vector<char> buffer(std::size_t(st.st_size - m_readTo));
    const ssize_t n = ::pread(fd, buffer.data(), buffer.size(), m_readTo);
    if (n <= 0)
        return;
    m_readTo += n;
    m_check.feed(buffer.data(), n);
    int seen = m_seen.load();
    while (seen < m_records && m_check.dataBytes() >= std::int64_t(seen + 1) * m_recordSize)
        m_seenNs[std::size_t(seen++)] = now;
    m_seen = seen;
}

void FileProbe::run()
{
    const timespec pause { 0, kPollInterval };
    int fd = -1;
    while (fd < 0 && !m_stop) {
        fd = ::open(m_path.c_str(), O_RDONLY);
        if (fd < 0)
            nanosleep(&pause, nullptr);
    }
    if (fd < 0)
        return;
    while (!m_stop && m_seen.load() < m_records) {
        readNew(fd);
        m_cpu = ProcStats::threadCpuSeconds(pthread_self());
        nanosleep(&pause, nullptr);
    }
    readNew(fd);
    ::close(fd);
    m_cpu = ProcStats::threadCpuSeconds(pthread_self());
}
