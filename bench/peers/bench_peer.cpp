// The terminals users would pick instead, fed exactly like channel 1:
//   bench_peer picocom|tio flow [--bytes N]      throughput and CPU per MB of `picocom --logfile` / `tio --log`
//   bench_peer picocom|tio latency [--records N] write-to-log latency of 100-byte records
//   bench_peer picocom rate --size B --interval US --seconds S
//                                                CPU, % of a core, of call records that arrive one at a time
//   bench_peer picocom rate ... --terminal xterm|st
//                                                the same with picocom inside that terminal emulator on
//                                                the X display of $DISPLAY: CPU of the terminal's whole
//                                                process tree and, apart, of the X server
// Unless inside a terminal emulator, each runs under `script -qfec` so it has a terminal; the terminal's output comes
// back through a pipe that this process drains. The log is checked byte for byte
// against what was sent (both log the received bytes unchanged).
#include "benchoptions.h"
#include "capturecheck.h"
#include "cpuplacement.h"
#include "displayserver.h"
#include "fileprobe.h"
#include "figures.h"
#include "peerprocess.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "ptypair.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {
constexpr std::int64_t kStall = 30000;  // milliseconds without progress before giving up
constexpr int kRecordSize = 100;        // bytes
constexpr int kRecordInterval = 10000;  // microseconds

std::int64_t fileSize(const std::string &path)
{
    return ProcStats::fileBytes(path);
}

void pause(int ms)
{
    ProcStats::sleepMs(ms);
}

// picocom inside a terminal emulator, as a user would run it on a desktop: the
// terminal draws what picocom prints on the X display of $DISPLAY.
class TerminalPeer
{
public:
    TerminalPeer(const std::string &terminal, const std::string &log, const std::string &device)
        : m_terminal(terminal)
        , m_log(log)
        , m_device(device)
    {
    }
    ~TerminalPeer() { finish(); }

    // Starts the terminal with picocom in it; true once picocom holds the device
    // open and has begun its log.
    bool start()
    {
        m_pid = ::fork();
        if (m_pid == 0) {
            ::execlp(m_terminal.c_str(), m_terminal.c_str(), "-e", "picocom", "-b", "115200", "--nolock",
                     "--logfile", m_log.c_str(), m_device.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 1000 && m_pid > 0; ++i) {
            m_picocom = picocomIn(m_pid);
            if (m_picocom > 0 && fileSize(m_log) >= 0 && ProcStats::holdsOpen(m_picocom, m_device))
                return true;
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                break;
            }
            pause(10);
        }
        return false;
    }

    pid_t pid() const { return m_pid; }

    void finish()
    {
        if (m_pid <= 0)
            return;
        // The terminal ends with its program.
        if (m_picocom > 0)
            ::kill(m_picocom, SIGTERM);
        for (int i = 0; i < 2000; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            pause(1);
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    static pid_t picocomIn(pid_t root)
    {
        for (pid_t pid : DisplayServer::tree(root)) {
            const std::string path = "/proc/" + std::to_string(pid) + "/comm";
            std::FILE *f = std::fopen(path.c_str(), "r");
            if (!f)
                continue;
            char name[64] = {};
            const bool found = std::fgets(name, sizeof name, f) && std::strncmp(name, "picocom", 7) == 0;
            std::fclose(f);
            if (found)
                return pid;
        }
        return -1;
    }

    std::string m_terminal;
    std::string m_log;
    std::string m_device;
    pid_t m_pid = -1;
    pid_t m_picocom = -1;
};

std::string tempFolder()
{
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tarvel-peer-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void removeFolder(const std::string &folder, const std::string &log)
{
    std::remove(log.c_str());
    ::rmdir(folder.c_str());
}

// A peer on a pseudo-terminal of its own, logging into a folder of its own.
struct PeerRun
{
    explicit PeerRun(const std::string &name)
        : folder(tempFolder())
        , log(folder + "/peer.log")
        , process(peerFor(name, log, pty.slavePath().toStdString()))
        , name(name)
    {
    }

    // Starts the peer, or says it could not.
    bool start()
    {
        if (process.start())
            return true;
        std::printf("%s did not start (is it installed?)\n", name.c_str());
        return false;
    }

    PtyPair pty;
    std::string folder;
    std::string log;
    PeerProcess process;
    std::string name;
};

int flow(const std::string &name, std::int64_t bytes)
{
    PeerRun run(name);
    if (!run.start())
        return 1;
    const ByteStream stream;
    PtyFeeder feeder(run.pty.masterFd(), stream);
    const double peerCpuStart = ProcStats::otherProcessCpuSeconds(run.process.pid());
    const double scriptCpuStart = ProcStats::otherProcessCpuSeconds(run.process.scriptPid());
    feeder.startFlow(bytes);

    std::int64_t endNs = 0;
    std::int64_t last = -1;
    std::int64_t lastProgressNs = ProcStats::nowNs();
    bool stalled = false;
    for (;;) {
        const std::int64_t logged = fileSize(run.log);
        const std::int64_t now = ProcStats::nowNs();
        if (logged >= bytes) {
            endNs = now;
            break;
        }
        // Everything shown but not all logged: the log is still in the peer's buffer.
        if (feeder.done() && run.process.shown() >= bytes)
            break;
        const std::int64_t progress = logged + run.process.shown();
        if (progress != last) {
            last = progress;
            lastProgressNs = now;
        } else if (now - lastProgressNs > kStall * 1000000) {
            stalled = true;
            break;
        }
        pause(1);
    }
    const double peerCpu = ProcStats::otherProcessCpuSeconds(run.process.pid()) - peerCpuStart;
    const double scriptCpu = ProcStats::otherProcessCpuSeconds(run.process.scriptPid()) - scriptCpuStart;
    const std::int64_t peerRss = ProcStats::otherResidentBytes(run.process.pid());
    const bool quitCleanly = run.process.quit(10000);
    if (endNs == 0)
        endNs = ProcStats::nowNs(); // the log was written out as it quit
    feeder.join();
    run.process.finish();

    CaptureCheck verify(stream, false);
    verify.feedFile(run.log.c_str());
    removeFolder(run.folder, run.log);
    const std::int64_t matched = verify.firstMismatch() >= 0 ? verify.firstMismatch() : verify.dataBytes();
    const bool exact = verify.exact(bytes);
    const double seconds = double(endNs - feeder.startNs()) / 1e9;
    const double mb = double(bytes) / Figures::kMB;
    const double cpu = peerCpu + scriptCpu;
    std::printf("%s (log file, under script): %.1f MB in %.3f s = %.2f MB/s, %.4f CPU s per MB "
                "(%s %.3f s + script %.3f s), resident %.1f MB%s\n",
                name.c_str(), mb, seconds, mb / seconds, cpu / mb, name.c_str(), peerCpu, scriptCpu,
                double(peerRss) / Figures::kMB, quitCleanly ? "" : "; did not quit, killed");
    std::printf("  log %s: %lld of %lld bytes in order%s\n", exact ? "byte-exact" : "DIFFERS",
                static_cast<long long>(matched), static_cast<long long>(bytes),
                stalled ? "; STALLED: stopped waiting" : "");
    Figures::put((name + ".mbs").c_str(), mb / seconds);
    Figures::put((name + ".cpu_per_mb").c_str(), cpu / mb);
    Figures::put((name + ".own_cpu_per_mb").c_str(), peerCpu / mb);
    Figures::put((name + ".lost").c_str(), double(bytes - matched));
    Figures::put((name + ".exact").c_str(), exact ? 1 : 0);
    Figures::put((name + ".mb").c_str(), mb);
    return exact ? 0 : 1;
}

int rate(const std::string &name, int size, int intervalUs, double seconds)
{
    PeerRun run(name);
    if (!run.start())
        return 1;
    const ByteStream stream = ByteStream::records(size);
    PtyFeeder feeder(run.pty.masterFd(), stream);
    const int records = int(seconds * 1e6 / intervalUs);
    const std::int64_t bytes = std::int64_t(records) * size;
    const double peerCpuStart = ProcStats::otherProcessCpuSeconds(run.process.pid());
    const double scriptCpuStart = ProcStats::otherProcessCpuSeconds(run.process.scriptPid());
    feeder.startRecords(records, size, intervalUs);
    // Nothing but a look every 100 ms until the last record is due, then until it is in the log.
    while (!feeder.done())
        pause(100);
    std::int64_t endNs = ProcStats::nowNs();
    while (fileSize(run.log) < bytes && ProcStats::nowNs() - endNs < kStall * 1000000)
        pause(1);
    endNs = ProcStats::nowNs();
    const double peerCpu = ProcStats::otherProcessCpuSeconds(run.process.pid()) - peerCpuStart;
    const double scriptCpu = ProcStats::otherProcessCpuSeconds(run.process.scriptPid()) - scriptCpuStart;
    run.process.quit(10000);
    feeder.join();
    run.process.finish();
    CaptureCheck verify(stream, false);
    verify.feedFile(run.log.c_str());
    removeFolder(run.folder, run.log);
    const bool exact = verify.exact(bytes);
    const double wall = double(endNs - feeder.startNs()) / 1e9;
    std::printf("%s (log file, under script): %d records of %d bytes every %.0f ms for %.1f s: own %.3f CPU s = "
                "%.2f%% of a core, script %.3f CPU s = %.2f%%; log %s\n",
                name.c_str(), records, size, intervalUs / 1000.0, wall, peerCpu, 100.0 * peerCpu / wall, scriptCpu,
                100.0 * scriptCpu / wall, exact ? "byte-exact" : "DIFFERS");
    const std::string key = name + ".rate_" + std::to_string(size) + "_" + std::to_string(intervalUs / 1000);
    Figures::put((key + "_pct").c_str(), 100.0 * peerCpu / wall);
    Figures::put((key + "_script_pct").c_str(), 100.0 * scriptCpu / wall);
    Figures::put((key + "_exact").c_str(), exact ? 1 : 0);
    return exact ? 0 : 1;
}

// picocom inside `terminal`, under the X server of $DISPLAY, records as for rate().
int terminalRate(const std::string &terminal, int size, int intervalUs, double seconds)
{
    PtyPair pty;
    const std::string folder = tempFolder();
    const std::string log = folder + "/peer.log";
    TerminalPeer peer(terminal, log, pty.slavePath().toStdString());
    const pid_t server = DisplayServer::pid();
    if (server <= 0) {
        std::printf("picocom in %s: no local X server on $DISPLAY\n", terminal.c_str());
        return 1;
    }
    if (!peer.start()) {
        std::printf("picocom in %s did not start (is %s installed?)\n", terminal.c_str(), terminal.c_str());
        removeFolder(folder, log);
        return 1;
    }
    // As the Qt rows start once their window is up and drawn.
    pause(1000);
    const ByteStream stream = ByteStream::records(size);
    PtyFeeder feeder(pty.masterFd(), stream);
    const int records = int(seconds * 1e6 / intervalUs);
    const std::int64_t bytes = std::int64_t(records) * size;
    CpuOfProcesses own;
    for (pid_t pid : DisplayServer::tree(peer.pid()))
        own.add(pid);
    CpuOfProcesses x;
    x.add(server);
    own.start();
    x.start();
    feeder.startRecords(records, size, intervalUs);
    while (!feeder.done())
        pause(100);
    std::int64_t endNs = ProcStats::nowNs();
    while (fileSize(log) < bytes && ProcStats::nowNs() - endNs < kStall * 1000000)
        pause(1);
    endNs = ProcStats::nowNs();
    const double ownCpu = own.seconds();
    const double xCpu = x.seconds();
    feeder.join();
    peer.finish();
    CaptureCheck verify(stream, false);
    verify.feedFile(log.c_str());
    removeFolder(folder, log);
    const bool exact = verify.exact(bytes);
    const double wall = double(endNs - feeder.startNs()) / 1e9;
    std::printf("picocom in %s (log file): %d records of %d bytes every %.0f ms for %.1f s: %s and picocom %.3f CPU s = "
                "%.2f%% of a core, its X server %.3f CPU s = %.2f%%, together %.2f%%; log %s\n",
                terminal.c_str(), records, size, intervalUs / 1000.0, wall, terminal.c_str(), ownCpu,
                100.0 * ownCpu / wall, xCpu, 100.0 * xCpu / wall, 100.0 * (ownCpu + xCpu) / wall,
                exact ? "byte-exact" : "DIFFERS");
    const std::string key = terminal + ".rate_" + std::to_string(size) + "_" + std::to_string(intervalUs / 1000);
    Figures::put((key + "_pct").c_str(), 100.0 * ownCpu / wall);
    Figures::put((key + "_x_pct").c_str(), 100.0 * xCpu / wall);
    Figures::put((key + "_exact").c_str(), exact ? 1 : 0);
    return exact ? 0 : 1;
}

int latency(const std::string &name, int records)
{
    // Before the peer starts, so that it and its script inherit the rest.
    const int probeCpu = CpuPlacement::reserveOne();
    PeerRun run(name);
    if (!run.start())
        return 1;
    const ByteStream stream;
    PtyFeeder feeder(run.pty.masterFd(), stream);
    FileProbe probe(run.log, stream, false, records, kRecordSize);
    probe.start(probeCpu);
    feeder.startRecords(records, kRecordSize, kRecordInterval);
    std::int64_t doneNs = 0;
    while (probe.recordsSeen() < records) {
        const std::int64_t now = ProcStats::nowNs();
        if (feeder.done() && doneNs == 0)
            doneNs = now;
        if (doneNs != 0 && now - doneNs > 2000000000)
            break; // the rest waits in the peer's log buffer until it quits
        pause(5);
    }
    run.process.quit(10000);
    feeder.join();
    run.process.finish();
    probe.stop();
    removeFolder(run.folder, run.log);

    std::vector<double> ms;
    for (int i = 0; i < probe.recordsSeen(); ++i)
        ms.push_back(double(probe.seenNs(i) - feeder.writtenNs(i)) / 1e6);
    const bool exact = probe.check().exact(std::int64_t(records) * kRecordSize);
    std::printf("%s latency, %d records of %d bytes every %d ms, write into the pty until the record is whole "
                "in the log: p50 %.3f ms, p99 %.3f ms, max %.3f ms; %d records seen, log %s\n",
                name.c_str(), records, kRecordSize, kRecordInterval / 1000, Figures::quantile(ms, 0.5),
                Figures::quantile(ms, 0.99), Figures::quantile(ms, 1.0), probe.recordsSeen(),
                exact ? "byte-exact" : "DIFFERS");
    Figures::put((name + ".lat_p50_ms").c_str(), Figures::quantile(ms, 0.5));
    Figures::put((name + ".lat_p99_ms").c_str(), Figures::quantile(ms, 0.99));
    Figures::put((name + ".lat_lost").c_str(), records - probe.recordsSeen());
    return exact ? 0 : 1;
}
}

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_peer picocom|tio flow [--bytes N] | latency [--records N] | "
                             "rate [--size B] [--interval US] [--seconds S] [--terminal xterm|st]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string name = argv[1];
    const std::string mode = argv[2];
    const BenchOptions o = BenchOptions::parse(argc, argv, 3);
    if (mode == "flow")
        return flow(name, o.bytes);
    if (mode == "latency")
        return latency(name, o.records);
    if (mode == "rate" && !o.terminal.empty())
        return terminalRate(o.terminal, o.sizeOr(115), o.interval, o.seconds);
    if (mode == "rate")
        return rate(name, o.sizeOr(115), o.interval, o.seconds);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
