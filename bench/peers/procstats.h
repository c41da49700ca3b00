#pragma once

#include <cstdint>
#include <pthread.h>
#include <sys/types.h>

// Clocks and memory figures of this process, its threads and other processes.
namespace ProcStats {
std::int64_t nowNs();                 // monotonic, nanoseconds
double processCpuSeconds();           // every thread of this process
double threadCpuSeconds(pthread_t thread);
std::int64_t residentBytes();         // now
std::int64_t peakResidentBytes();     // high-water mark
// User plus system time of another process so far (clock-tick resolution); -1 when gone.
double otherProcessCpuSeconds(pid_t pid);
// Resident bytes of another process; -1 when gone.
std::int64_t otherResidentBytes(pid_t pid);
}
