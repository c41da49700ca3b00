/*
 * Edits the calling thread's affinity mask, which pid 0 selects.
 */
#include "cpuplacement.h"

#include <sched.h>

int CpuPlacement::reserveOne()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2)
        return -1;
    // Of allowed CPUs 0 to 3 this takes 3; at least two are set here, so the scan finds one.
    int last = CPU_SETSIZE - 1;
    while (last >= 0 && !CPU_ISSET(last, &set))
        --last;
    CPU_CLR(last, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0 ? last : -1;
}

bool CpuPlacement::moveTo(int cpu)
{
    if (cpu < 0 || cpu >= CPU_SETSIZE)
        return false;
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    return ::sched_setaffinity(0, sizeof set, &set) == 0;
}
