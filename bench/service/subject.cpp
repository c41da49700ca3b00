#include "subject.h"

#include "procstats.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
constexpr int kReadyTimeoutMs = 10000;
constexpr int kStopTimeoutMs = 5000;

std::string nameOf(Subject::Kind kind)
{
    switch (kind) {
    case Subject::Kind::Service: return "tarvel";
    case Subject::Kind::Picocom: return "picocom";
    case Subject::Kind::Socat: return "socat";
    case Subject::Kind::Floor: return "qtfloor";
    case Subject::Kind::SyncFloor: return "qtsync";
    }
    return "?";
}

std::string makeFolder(const std::string &name)
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvel-svc-" + name + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}
}

Subject::Subject(Kind kind, const std::string &program)
    : m_kind(kind)
    , m_program(program)
    , m_name(nameOf(kind))
    , m_folder(makeFolder(m_name))
{
    if (m_folder.empty())
        return;
    if (kind != Kind::Picocom && kind != Kind::Socat)
        m_notify = std::make_unique<NotifySocket>(m_folder + "/notify");
    if (kind == Kind::Service) {
        std::filesystem::create_directories(m_folder + "/capture");
        std::filesystem::create_directories(m_folder + "/run");
        std::filesystem::permissions(m_folder + "/run", std::filesystem::perms::owner_all);
        std::ofstream store(m_folder + "/store.ini");
        store << "[Ports]\nCom1=" << m_pty.slavePath().toStdString() << "\n[Capture]\nFolder=" << m_folder
              << "/capture\n";
    }
    if (kind == Kind::Picocom)
        m_peer = std::make_unique<PeerProcess>(peerFor("picocom", m_folder + "/peer.log", m_pty.slavePath().toStdString()));
}

Subject::~Subject()
{
    stop();
    m_peer.reset();
    m_notify.reset();
    std::error_code ignored;
    if (!m_folder.empty())
        std::filesystem::remove_all(m_folder, ignored);
}

pid_t Subject::pid() const
{
    return m_peer ? m_peer->pid() : m_pid;
}

pid_t Subject::helperPid() const
{
    return m_peer ? m_peer->scriptPid() : -1;
}

std::string Subject::output() const
{
    switch (m_kind) {
    case Kind::Service: {
        std::vector<std::string> days;
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(m_folder + "/capture", error))
            if (entry.path().extension() == ".txt")
                days.push_back(entry.path().string());
        // MMDDYY sorts by day within a month; a run that crosses midnight is seen in the check.
        std::sort(days.begin(), days.end());
        return days.empty() ? m_folder + "/capture/none.txt" : days.back();
    }
    case Kind::Picocom: return m_folder + "/peer.log";
    case Kind::Socat:
    case Kind::Floor:
    case Kind::SyncFloor: return m_folder + "/copy.log";
    }
    return {};
}

pid_t Subject::spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
{
    // Everything the child needs is made before fork: this process has threads.
    std::vector<std::string> env = environment;
    for (char **e = environ; *e; ++e)
        if (std::none_of(environment.begin(), environment.end(), [e](const std::string &mine) {
                return std::strncmp(*e, mine.c_str(), mine.find('=') + 1) == 0;
            }))
            env.emplace_back(*e);
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    const int out = ::open(logPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(none, 0);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(none);
    return pid;
}

pid_t Subject::launch()
{
    const std::string device = m_pty.slavePath().toStdString();
    switch (m_kind) {
    case Kind::Service:
        return spawn({ m_program, "--config", m_folder + "/store.ini" },
                     { "XDG_RUNTIME_DIR=" + m_folder + "/run", "NOTIFY_SOCKET=" + m_notify->path() });
    case Kind::Floor: return spawn({ m_program, device, output() }, { "NOTIFY_SOCKET=" + m_notify->path() });
    case Kind::SyncFloor:
        return spawn({ m_program, device, output(), "--sync" }, { "NOTIFY_SOCKET=" + m_notify->path() });
    case Kind::Socat:
        // -u: one way, the pty into the file, in socat's own 8 KiB blocks.
        return spawn({ "socat", "-u", "OPEN:" + device + ",rawer", "CREATE:" + output() }, {});
    case Kind::Picocom: break;
    }
    return -1;
}

bool Subject::waitHolding(int timeoutMs)
{
    const std::string device = m_pty.slavePath().toStdString();
    for (int waited = 0; waited < timeoutMs; waited += 5) {
        if (ProcStats::holdsOpen(m_pid, device) && ProcStats::fileBytes(output()) >= 0)
            return true;
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            m_error = m_name + " ended before it held the device open (see " + logPath() + ")";
            return false;
        }
        ProcStats::sleepMs(5);
    }
    m_error = m_name + " did not open the device within " + std::to_string(timeoutMs) + " ms";
    return false;
}

bool Subject::start()
{
    if (m_folder.empty() || !m_pty.isValid() || (m_notify && !m_notify->isValid())) {
        m_error = m_name + ": no folder, pseudo-terminal or notify socket";
        return false;
    }
    if (m_peer) {
        if (m_peer->start())
            return true;
        m_error = "picocom did not start (is it installed?)";
        return false;
    }
    m_pid = launch();
    if (!m_notify)
        return waitHolding(kReadyTimeoutMs);
    if (!m_notify->waitReady(0, kReadyTimeoutMs)) {
        m_error = m_name + " did not say READY=1 within " + std::to_string(kReadyTimeoutMs) + " ms (see " + logPath() + ")";
        return false;
    }
    return waitHolding(kReadyTimeoutMs);
}

double Subject::timeToReady(int timeoutMs)
{
    if (!m_notify || m_pid > 0)
        return -1;
    const int seen = m_notify->readyCount();
    const std::int64_t startNs = ProcStats::nowNs();
    m_pid = launch();
    const bool ready = m_notify->waitReady(seen, timeoutMs);
    const double ms = double(m_notify->readyNs() - startNs) / 1e6;
    stop();
    return ready ? ms : -1;
}

void Subject::stop()
{
    if (m_peer) {
        m_peer->quit(kStopTimeoutMs);
        m_peer->finish();
        return;
    }
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    for (int waited = 0; waited < kStopTimeoutMs; ++waited) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        ProcStats::sleepMs(1);
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}
