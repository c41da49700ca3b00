#include "displayserver.h"

#include "procstats.h"

#include <cstdio>
#include <cstdlib>
#include <string>

pid_t DisplayServer::pid()
{
    // ":N" or ":N.S"; a host before the colon is not a local server.
    const char *display = std::getenv("DISPLAY");
    if (!display || display[0] != ':')
        return -1;
    const int number = std::atoi(display + 1);
    const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
    std::FILE *f = std::fopen(lock.c_str(), "r");
    if (!f)
        return -1;
    int server = -1;
    if (std::fscanf(f, "%d", &server) != 1)
        server = -1;
    std::fclose(f);
    return server > 0 ? pid_t(server) : -1;
}

std::vector<pid_t> DisplayServer::tree(pid_t root)
{
    std::vector<pid_t> all { root };
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string path = "/proc/" + std::to_string(all[i]) + "/task/" + std::to_string(all[i]) + "/children";
        std::FILE *f = std::fopen(path.c_str(), "r");
        if (!f)
            continue;
        int child = 0;
        while (std::fscanf(f, "%d", &child) == 1)
            all.push_back(pid_t(child));
        std::fclose(f);
    }
    return all;
}

void CpuOfProcesses::add(pid_t pid)
{
    if (pid > 0)
        m_pids.push_back(pid);
}

void CpuOfProcesses::start()
{
    m_start.clear();
    for (pid_t pid : m_pids)
        m_start.push_back(ProcStats::otherProcessCpuSeconds(pid));
    m_last = m_start;
}

double CpuOfProcesses::seconds()
{
    double total = 0;
    for (std::size_t i = 0; i < m_pids.size(); ++i) {
        const double now = ProcStats::otherProcessCpuSeconds(m_pids[i]);
        if (now >= 0)
            m_last[i] = now;
        total += m_last[i] - m_start[i];
    }
    return total;
}
