#pragma once

#include <sys/types.h>

#include <vector>

// The X server this process draws on, and the CPU of process trees: a row drawn on
// an X display counts the server's work as well as its own.
namespace DisplayServer {
// The pid of the local server named by $DISPLAY, from its lock file; -1 when there
// is none (offscreen, or a remote display).
pid_t pid();
// The process and all its descendants as they are now.
std::vector<pid_t> tree(pid_t root);
}

// CPU seconds of a fixed set of processes since start(); a process that is gone
// counts with what it had used when last read.
class CpuOfProcesses
{
public:
    void add(pid_t pid);
    void start();
    double seconds();
    bool empty() const { return m_pids.empty(); }

private:
    std::vector<pid_t> m_pids;
    std::vector<double> m_start;
    std::vector<double> m_last;
};
