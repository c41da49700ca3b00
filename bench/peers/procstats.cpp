#include "procstats.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
double seconds(const timespec &t)
{
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

std::int64_t statusField(const char *path, const char *key)
{
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    std::int64_t kib = -1;
    const std::size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, f)) {
        if (std::strncmp(line, key, keyLength) == 0) {
            kib = std::atoll(line + keyLength);
            break;
        }
    }
    std::fclose(f);
    return kib < 0 ? -1 : kib * 1024;
}
}

namespace ProcStats {
std::int64_t nowNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

double processCpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return seconds(t);
}

double threadCpuSeconds(pthread_t thread)
{
    clockid_t clock {};
    if (pthread_getcpuclockid(thread, &clock) != 0)
        return 0;
    timespec t {};
    clock_gettime(clock, &t);
    return seconds(t);
}

std::int64_t residentBytes()
{
    return statusField("/proc/self/status", "VmRSS:");
}

std::int64_t peakResidentBytes()
{
    return statusField("/proc/self/status", "VmHWM:");
}

double otherProcessCpuSeconds(pid_t pid)
{
    // The process's CPU clock counts in nanoseconds; /proc's counts in clock ticks of
    // 10 ms, which at a call-record rate is a handful of ticks in a whole run.
    clockid_t clock {};
    timespec t {};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &t) == 0)
        return seconds(t);
    return otherProcessStatSeconds(pid);
}

double otherProcessStatSeconds(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char buffer[1024] = {};
    const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // Fields after the command name, which is in parentheses and may hold blanks.
    const char *p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return -1;
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::int64_t otherResidentBytes(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    return statusField(path.c_str(), "VmRSS:");
}

std::int64_t otherPeakResidentBytes(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    return statusField(path.c_str(), "VmHWM:");
}

std::int64_t fileBytes(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

bool holdsOpen(pid_t pid, const std::string &path)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[256] = {};
        const std::string link = folder + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && path == target)
            return true;
    }
    return false;
}

void sleepMs(int ms)
{
    ::usleep(useconds_t(ms) * 1000);
}
}
