// tarvel-capture, the window-less capture service, beside what a machine would run
// instead, each on a pseudo-terminal of its own and all at the same time, so that one
// run compares them under the same load of the machine:
//   bench_service rate --service P --floor F --size B --interval US --seconds S [--warmup S] [--key K]
//       call records at a phone system's pace into tarvel-capture, picocom --logfile
//       (under script, whose terminal nobody draws), socat copying the pty into a file
//       and the bare Qt floor (bench_servicefloor), once as it is and once putting the file on
//       the disk every second as the capture does: CPU % of a core, wake-ups a second
//   bench_service idle --service P --floor F --seconds S
//       the same with the port open and nothing arriving
//   bench_service memory --service P --floor F --bytes N
//       N bytes as fast as they are read into the service and the floor: resident memory
//   bench_service startup --service P --floor F --runs N
//       from just before fork until READY=1 on NOTIFY_SOCKET, the service and the floor in turn
// CPU is each process's own, from its CPU clock in nanoseconds (the tick count of
// /proc/PID/stat, utime + stime, is printed beside it); wake-ups are the times its
// threads were put on a CPU (/proc/PID/task/*/schedstat). Every file is checked byte for
// byte against what was sent.
#include "benchoptions.h"
#include "capturecheck.h"
#include "figures.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "subject.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

namespace {
constexpr int kStallMs = 10000;     // without the file growing, after the last write
constexpr int kSampleMs = 100;      // between looks at resident memory
constexpr int kReadyTimeoutMs = 5000;

std::int64_t timesRun(pid_t pid)
{
    std::int64_t total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *dir = ::opendir(tasks.c_str());
    if (!dir)
        return -1;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::FILE *f = std::fopen((tasks + "/" + entry->d_name + "/schedstat").c_str(), "r");
        if (!f)
            continue;
        unsigned long long onCpu = 0, waiting = 0, slices = 0;
        if (std::fscanf(f, "%llu %llu %llu", &onCpu, &waiting, &slices) == 3)
            total += std::int64_t(slices);
        std::fclose(f);
    }
    ::closedir(dir);
    return total;
}

struct Sample
{
    std::int64_t ns = 0;
    double cpu = 0;       // seconds, CPU clock
    double statCpu = 0;   // seconds, /proc ticks
    double helperCpu = 0; // script's, under picocom
    std::int64_t runs = 0;
    std::int64_t resident = 0; // bytes
    std::int64_t notices = 0;  // datagrams to the notify socket

    static Sample of(const Subject &s)
    {
        Sample t;
        t.ns = ProcStats::nowNs();
        t.cpu = ProcStats::otherProcessCpuSeconds(s.pid());
        t.statCpu = ProcStats::otherProcessStatSeconds(s.pid());
        t.helperCpu = s.helperPid() > 0 ? ProcStats::otherProcessCpuSeconds(s.helperPid()) : 0;
        t.runs = timesRun(s.pid());
        t.resident = ProcStats::otherResidentBytes(s.pid());
        t.notices = s.notices();
        return t;
    }
};

using Subjects = std::vector<std::unique_ptr<Subject>>;

// The subjects that started; the others are said and left out.
Subjects startAll(const std::vector<Subject::Kind> &kinds, const BenchOptions &o)
{
    Subjects started;
    for (Subject::Kind kind : kinds) {
        auto s = std::make_unique<Subject>(kind, kind == Subject::Kind::Service ? o.service : o.floor);
        if (s->start())
            started.push_back(std::move(s));
        else
            std::printf("%s\n", s->errorText().c_str());
    }
    return started;
}

// Waits until the file holds at least `bytes`, or has not grown for kStallMs.
bool waitForFile(const std::string &path, std::int64_t bytes)
{
    std::int64_t last = -1;
    std::int64_t lastGrowthNs = ProcStats::nowNs();
    for (;;) {
        const std::int64_t size = ProcStats::fileBytes(path);
        if (size >= bytes)
            return true;
        if (size != last) {
            last = size;
            lastGrowthNs = ProcStats::nowNs();
        } else if (ProcStats::nowNs() - lastGrowthNs > std::int64_t(kStallMs) * 1000000) {
            return false;
        }
        ProcStats::sleepMs(1);
    }
}

bool checkFile(const Subject &s, const ByteStream &stream, std::int64_t bytes)
{
    CaptureCheck verify(stream, s.addsBreaks());
    return verify.feedFile(s.output().c_str()) && verify.exact(bytes);
}

// One subject's figures over [before, after]: "svc.NAME.KEY_..." lines.
void report(const Subject &s, const Sample &before, const Sample &after, const std::string &key, bool exact,
            const char *what)
{
    const double wall = double(after.ns - before.ns) / 1e9;
    const double pct = 100.0 * (after.cpu - before.cpu) / wall;
    const double statPct = 100.0 * (after.statCpu - before.statCpu) / wall;
    const double wakeups = double(after.runs - before.runs) / wall;
    const double rss = double(after.resident) / Figures::kMB;
    const double notices = double(after.notices - before.notices) / wall;
    std::printf("%-8s %s for %.1f s: %.3f CPU s = %.3f%% of a core (/proc/PID/stat ticks: %.2f%%), %.1f wake-ups a second, "
                "resident %.1f MB",
                s.name().c_str(), what, wall, after.cpu - before.cpu, pct, statPct, wakeups, rss);
    if (s.helperPid() > 0)
        std::printf("; its script %.3f%%", 100.0 * (after.helperCpu - before.helperCpu) / wall);
    if (notices > 0)
        std::printf("; %.2f notify datagrams a second", notices);
    std::printf("; %s\n", exact ? "file byte-exact" : "file DIFFERS");
    const std::string prefix = "svc." + s.name() + "." + key;
    Figures::put((prefix + "_pct").c_str(), pct);
    Figures::put((prefix + "_stat_pct").c_str(), statPct);
    Figures::put((prefix + "_wakeups").c_str(), wakeups);
    Figures::put((prefix + "_rss_mb").c_str(), rss);
    Figures::put((prefix + "_notices").c_str(), notices);
    Figures::put((prefix + "_exact").c_str(), exact ? 1 : 0);
}

const std::vector<Subject::Kind> kAll { Subject::Kind::Service, Subject::Kind::Picocom, Subject::Kind::Socat,
                                        Subject::Kind::Floor, Subject::Kind::SyncFloor };

int rate(const BenchOptions &o)
{
    const int size = o.sizeOr(115);
    Subjects subjects = startAll(kAll, o);
    const ByteStream stream = ByteStream::records(size);
    const double warmup = o.warmup > 0 ? o.warmup : 1;
    const int records = int((warmup + o.seconds) * 1e6 / o.interval);
    const std::int64_t bytes = std::int64_t(records) * size;
    std::vector<std::unique_ptr<PtyFeeder>> feeders;
    for (const auto &s : subjects) {
        feeders.push_back(std::make_unique<PtyFeeder>(s->masterFd(), stream));
        feeders.back()->startRecords(records, size, o.interval);
    }
    // The first second's records open the files and settle the programs: not measured.
    ProcStats::sleepMs(int(warmup * 1000));
    std::vector<Sample> before;
    for (const auto &s : subjects)
        before.push_back(Sample::of(*s));
    // A program that stops taking records is said and its feeder given up.
    std::vector<bool> stalled(subjects.size(), false);
    std::vector<std::int64_t> lastSize(subjects.size(), -1);
    std::vector<std::int64_t> lastGrowthNs(subjects.size(), ProcStats::nowNs());
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        while (!feeders[i]->done()) {
            ProcStats::sleepMs(kSampleMs);
            for (std::size_t j = 0; j < subjects.size(); ++j) {
                const std::int64_t size = ProcStats::fileBytes(subjects[j]->output());
                const std::int64_t now = ProcStats::nowNs();
                if (size != lastSize[j]) {
                    lastSize[j] = size;
                    lastGrowthNs[j] = now;
                } else if (!stalled[j] && !feeders[j]->done() && now - lastGrowthNs[j] > std::int64_t(kStallMs) * 1000000) {
                    stalled[j] = true;
                    feeders[j]->cancel();
                    std::printf("%s STALLED: its file has not grown for %d ms\n", subjects[j]->name().c_str(), kStallMs);
                }
            }
        }
    }
    std::vector<Sample> after;
    for (const auto &s : subjects) {
        waitForFile(s->output(), bytes);
        after.push_back(Sample::of(*s));
    }
    char what[96];
    std::snprintf(what, sizeof what, "%d-byte records every %g ms", size, o.interval / 1000.0);
    int failed = 0;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        feeders[i]->join();
        subjects[i]->stop();
        const bool exact = checkFile(*subjects[i], stream, bytes);
        failed += !exact;
        report(*subjects[i], before[i], after[i], o.key, exact, what);
    }
    return failed == 0 && subjects.size() == kAll.size() ? 0 : 1;
}

int idle(const BenchOptions &o)
{
    Subjects subjects = startAll(kAll, o);
    // What start-up leaves to do (the first clock ticks, the log) is out of the count.
    ProcStats::sleepMs(1000);
    std::vector<Sample> before;
    for (const auto &s : subjects)
        before.push_back(Sample::of(*s));
    ProcStats::sleepMs(int(o.seconds * 1000));
    const ByteStream stream;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const Sample after = Sample::of(*subjects[i]);
        subjects[i]->stop();
        report(*subjects[i], before[i], after, "idle", checkFile(*subjects[i], stream, 0), "port open, nothing arriving");
    }
    return subjects.size() == kAll.size() ? 0 : 1;
}

// Resident memory as N bytes go through as fast as each takes them.
int memory(const BenchOptions &o)
{
    Subjects subjects = startAll({ Subject::Kind::Service, Subject::Kind::Floor }, o);
    const ByteStream stream;
    struct Watch
    {
        std::int64_t atReady = 0, early = -1, highest = 0, last = 0;
        std::int64_t endNs = 0;
    };
    std::vector<Watch> watch(subjects.size());
    std::vector<std::unique_ptr<PtyFeeder>> feeders;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        watch[i].atReady = ProcStats::otherResidentBytes(subjects[i]->pid());
        feeders.push_back(std::make_unique<PtyFeeder>(subjects[i]->masterFd(), stream));
        feeders.back()->startFlow(o.bytes);
    }
    // "Steady" from the first tenth on: buffers and caches have found their size by then.
    const std::int64_t steadyFrom = o.bytes / 10;
    std::vector<std::int64_t> lastSize(subjects.size(), -1);
    std::vector<std::int64_t> lastGrowthNs(subjects.size(), ProcStats::nowNs());
    for (std::size_t left = subjects.size(); left > 0;) {
        ProcStats::sleepMs(kSampleMs);
        left = 0;
        for (std::size_t i = 0; i < subjects.size(); ++i) {
            Watch &w = watch[i];
            if (w.endNs != 0)
                continue;
            const std::int64_t rss = ProcStats::otherResidentBytes(subjects[i]->pid());
            const std::int64_t size = ProcStats::fileBytes(subjects[i]->output());
            const std::int64_t now = ProcStats::nowNs();
            if (size >= steadyFrom) {
                if (w.early < 0)
                    w.early = rss;
                w.highest = std::max(w.highest, rss);
            }
            w.last = rss;
            if (size != lastSize[i]) {
                lastSize[i] = size;
                lastGrowthNs[i] = now;
            }
            if (size >= o.bytes || (feeders[i]->done() && now - lastGrowthNs[i] > std::int64_t(kStallMs) * 1000000))
                w.endNs = now;
            else
                ++left;
        }
    }
    int failed = 0;
    for (std::size_t i = 0; i < subjects.size(); ++i) {
        const Subject &s = *subjects[i];
        const Watch &w = watch[i];
        const double peak = double(ProcStats::otherPeakResidentBytes(s.pid())) / Figures::kMB;
        feeders[i]->join();
        subjects[i]->stop();
        const bool exact = checkFile(s, stream, o.bytes);
        failed += !exact;
        const double mb = double(o.bytes) / Figures::kMB;
        const double seconds = double(w.endNs - feeders[i]->startNs()) / 1e9;
        std::printf("%-8s %.0f MB as fast as it reads, %.1f MB/s: resident %.1f MB when ready, %.1f MB after the first "
                    "tenth, at most %.1f MB from then on, %.1f MB at the end; high-water mark %.1f MB; %s\n",
                    s.name().c_str(), mb, mb / seconds, double(w.atReady) / Figures::kMB, double(w.early) / Figures::kMB,
                    double(w.highest) / Figures::kMB, double(w.last) / Figures::kMB, peak,
                    exact ? "file byte-exact" : "file DIFFERS");
        const std::string prefix = "svc." + s.name() + ".mem";
        Figures::put((prefix + "_mb").c_str(), mb);
        Figures::put((prefix + "_mbs").c_str(), mb / seconds);
        Figures::put((prefix + "_ready_mb").c_str(), double(w.atReady) / Figures::kMB);
        Figures::put((prefix + "_early_mb").c_str(), double(w.early) / Figures::kMB);
        Figures::put((prefix + "_steady_mb").c_str(), double(w.highest) / Figures::kMB);
        Figures::put((prefix + "_end_mb").c_str(), double(w.last) / Figures::kMB);
        Figures::put((prefix + "_hwm_mb").c_str(), peak);
        Figures::put((prefix + "_exact").c_str(), exact ? 1 : 0);
    }
    return failed == 0 && subjects.size() == 2 ? 0 : 1;
}

int startup(const BenchOptions &o)
{
    Subject service(Subject::Kind::Service, o.service);
    Subject floor(Subject::Kind::Floor, o.floor);
    Subject *both[] = { &service, &floor };
    std::vector<double> ms[2];
    int missed[2] = { 0, 0 };
    // In turns, so that a slow stretch of the machine falls on both.
    for (int run = 0; run < o.runs; ++run) {
        for (int i = 0; i < 2; ++i) {
            const double t = both[i]->timeToReady(kReadyTimeoutMs);
            if (t < 0)
                ++missed[i];
            else
                ms[i].push_back(t);
        }
    }
    for (int i = 0; i < 2; ++i) {
        std::printf("%-8s from fork to READY=1, %d runs: median %.1f ms, fastest %.1f ms, slowest %.1f ms%s\n",
                    both[i]->name().c_str(), o.runs, Figures::quantile(ms[i], 0.5), Figures::quantile(ms[i], 0.0),
                    Figures::quantile(ms[i], 1.0), missed[i] ? "; some runs never said READY=1" : "");
        const std::string prefix = "svc." + both[i]->name() + ".ready";
        Figures::put((prefix + "_ms").c_str(), Figures::quantile(ms[i], 0.5));
        Figures::put((prefix + "_min_ms").c_str(), Figures::quantile(ms[i], 0.0));
        Figures::put((prefix + "_max_ms").c_str(), Figures::quantile(ms[i], 1.0));
        Figures::put((prefix + "_missed").c_str(), missed[i]);
    }
    return missed[0] + missed[1] == 0 ? 0 : 1;
}
}

int main(int argc, char *argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_service rate|idle|memory|startup --service PATH --floor PATH "
                             "[--size B] [--interval US] [--seconds S] [--warmup S] [--bytes N] [--runs N] [--key K]\n");
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    const std::string mode = argv[1];
    const BenchOptions o = BenchOptions::parse(argc, argv, 2);
    if (o.service.empty() || o.floor.empty()) {
        std::fprintf(stderr, "bench_service: --service and --floor name the programs\n");
        return 2;
    }
    if (mode == "rate")
        return rate(o);
    if (mode == "idle")
        return idle(o);
    if (mode == "memory")
        return memory(o);
    if (mode == "startup")
        return startup(o);
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}
