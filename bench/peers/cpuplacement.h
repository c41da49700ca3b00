#pragma once

// Keeps a benchmark's watching thread off the CPUs of what it watches. A thread woken
// on a CPU where a busy one runs waits until the scheduler lets it in, up to a slice
// (about a millisecond), and it would then report that wait as the watched program's.
namespace CpuPlacement {

// Takes the last CPU the calling thread may run on out of its set, and so out of the
// threads and processes started from it afterwards. Returns that CPU, or -1 when the
// thread has only one.
int reserveOne();

// Puts the calling thread on `cpu` alone; false when it cannot (a negative cpu too).
bool moveTo(int cpu);

}
