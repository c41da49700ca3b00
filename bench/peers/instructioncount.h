#pragma once

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define TARVEL_HAS_CALLGRIND 1
#endif

// Marks the measured stretch of a run for callgrind (valgrind --tool=callgrind), whose
// count of instructions does not depend on the load of the machine: the counts are
// zeroed where the stretch starts and written out, as a dump named "measured", where
// it ends. Outside valgrind these do nothing.
namespace InstructionCount {
inline void begin()
{
#ifdef TARVEL_HAS_CALLGRIND
    CALLGRIND_ZERO_STATS;
#endif
}

inline void end()
{
#ifdef TARVEL_HAS_CALLGRIND
    CALLGRIND_DUMP_STATS_AT("measured");
#endif
}
}
