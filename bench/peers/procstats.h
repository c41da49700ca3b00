#pragma once

#include <cstdint>
#include <pthread.h>
#include <string>
#include <sys/types.h>

// Clocks and memory figures of this process, its threads and other processes.
namespace ProcStats {
std::int64_t nowNs();                 // monotonic, nanoseconds
double processCpuSeconds();           // every thread of this process
double threadCpuSeconds(pthread_t thread);
std::int64_t residentBytes();         // now
std::int64_t peakResidentBytes();     // high-water mark
// User plus system time of another process so far, from its CPU clock in nanoseconds,
// or /proc's ticks where there is none; -1 when gone.
double otherProcessCpuSeconds(pid_t pid);
// The same from utime + stime in /proc/PID/stat, in clock ticks (10 ms); -1 when gone.
double otherProcessStatSeconds(pid_t pid);
// Resident bytes of another process; -1 when gone.
std::int64_t otherResidentBytes(pid_t pid);
// Its high-water mark (VmHWM); -1 when gone.
std::int64_t otherPeakResidentBytes(pid_t pid);
// Size of a file; -1 when it is not there.
std::int64_t fileBytes(const std::string &path);
// Whether the process holds `path` open, from its /proc fd links.
bool holdsOpen(pid_t pid, const std::string &path);
void sleepMs(int ms);
}
