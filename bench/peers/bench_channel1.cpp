// Channel 1 of the real window, event-driven, with display and capture, fed through
// a pseudo-terminal:
//   bench_channel1 flow [--bytes N] [--key K]   throughput, CPU per MB, resident memory
//   bench_channel1 latency [--records N] [--size B]  write-to-day-file latency of B-byte records
//                                               (100 unless told) every 10 ms, and the CPU they cost
//   bench_channel1 flow --via ser2net ...        the same flow, channel 1 on ser2net's raw TCP
//                                                accepter in front of the pseudo-terminal
// The day file is checked byte for byte against what was sent, each CR LF taken as
// the line break the capture adds after a chunk (the input holds no CR at all).
#include "capturecheck.h"
#include "fileprobe.h"
#include "figures.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "ser2netpeer.h"
#include "settingsstore.h"
#include "tarvelrig.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {
constexpr int kCheckInterval = 5;       // milliseconds between looks at the progress
constexpr std::int64_t kStall = 20000;  // milliseconds without progress before giving up
constexpr int kRecordSize = 100;        // bytes, unless told
constexpr int kRecordInterval = 10000;  // microseconds

std::int64_t fileSize(const QString &path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

std::string key(const std::string &prefix, const char *name)
{
    return prefix + "." + name;
}

int flow(std::int64_t bytes, const std::string &prefix, const std::string &via)
{
    TarvelRig rig;
    // Through a device server: channel 1 connects to ser2net, which reads the pty.
    std::unique_ptr<Ser2netPeer> server;
    double serverCpuStart = 0;
    if (via == "ser2net") {
        server = std::make_unique<Ser2netPeer>(rig.pty().slavePath());
        if (!server->start()) {
            std::fprintf(stderr, "%s\n", qPrintable(server->errorString()));
            return 1;
        }
        SettingsStore().setDeviceForPort(1, server->rawAddress());
    }
    const ByteStream stream;
    PtyFeeder feeder(rig.pty().masterFd(), stream);
    const QString dayFile = rig.dayFilePath();
    const std::int64_t sizeAtStart = fileSize(dayFile);

    double cpuStart = 0;
    std::int64_t rssBefore = 0;
    std::int64_t rssAfter = 0;
    std::int64_t endNs = 0;
    double cpuEnd = 0;
    bool stalled = false;
    std::int64_t lastData = -1;
    std::int64_t lastProgressNs = 0;
    QTimer check;
    check.setInterval(kCheckInterval);
    QObject::connect(&check, &QTimer::timeout, &rig.window(), [&] {
        // Bytes captured so far: the file less the line break after each chunk.
        const std::int64_t data = fileSize(dayFile) - sizeAtStart - 2 * rig.receives();
        const std::int64_t now = ProcStats::nowNs();
        if (data != lastData) {
            lastData = data;
            lastProgressNs = now;
        }
        const bool complete = feeder.done() && data >= bytes;
        stalled = !complete && now - lastProgressNs > kStall * 1000000;
        if (!complete && !stalled)
            return;
        endNs = now;
        cpuEnd = ProcStats::processCpuSeconds();
        rssAfter = ProcStats::residentBytes();
        check.stop();
        rig.stop();
    });
    const auto startFeeding = [&] {
        rssBefore = ProcStats::residentBytes();
        cpuStart = ProcStats::processCpuSeconds();
        lastProgressNs = ProcStats::nowNs();
        feeder.startFlow(bytes);
        check.start();
    };
    QTimer serverReady;
    serverReady.setInterval(kCheckInterval);
    QObject::connect(&serverReady, &QTimer::timeout, &rig.window(), [&] {
        // ser2net opens the pty when the connection comes; what came before may be flushed.
        if (!server->hasDeviceOpen())
            return;
        serverReady.stop();
        serverCpuStart = ProcStats::otherProcessCpuSeconds(pid_t(server->processId()));
        startFeeding();
    });
    rig.openAndRun([&] {
        if (server)
            serverReady.start();
        else
            startFeeding();
    });
    feeder.join();
    const double serverCpu = server ? ProcStats::otherProcessCpuSeconds(pid_t(server->processId())) - serverCpuStart : 0;

    CaptureCheck verify(stream, true);
    std::FILE *file = std::fopen(dayFile.toLocal8Bit().constData(), "rb");
    if (file) {
        // Skip what the day file held before the port was opened.
        std::fseek(file, long(sizeAtStart), SEEK_SET);
        std::vector<char> buffer(1 << 20);
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
            verify.feed(buffer.data(), std::int64_t(n));
        std::fclose(file);
    }
    const std::int64_t matched = verify.firstMismatch() >= 0 ? verify.firstMismatch() : verify.dataBytes();
    const bool exact = verify.exact(bytes);
    const double seconds = double(endNs - feeder.startNs()) / 1e9;
    const double cpu = cpuEnd - cpuStart - feeder.cpuSeconds();
    const double mb = double(bytes) / Figures::kMB;

    std::printf("tarvel channel 1 (event-driven, display + capture%s): %.1f MB in %.3f s = %.2f MB/s, "
                "%.4f CPU s per MB (the feeding thread's %.3f s taken out), %lld chunks\n",
                server ? ", via ser2net raw TCP" : "", mb, seconds, mb / seconds, cpu / mb, feeder.cpuSeconds(),
                static_cast<long long>(rig.receives()));
    if (server) {
        std::printf("  ser2net itself: %.4f CPU s per MB\n", serverCpu / mb);
        Figures::put(key(prefix, "server_cpu_per_mb").c_str(), serverCpu / mb);
    }
    std::printf("  day file %s: %lld of %lld bytes in order, %lld capture line breaks (CR LF) removed%s\n",
                exact ? "byte-exact" : "DIFFERS", static_cast<long long>(matched), static_cast<long long>(bytes),
                static_cast<long long>(verify.breaks()), stalled ? "; STALLED: stopped waiting" : "");
    if (!exact && verify.firstMismatch() >= 0)
        std::printf("  first difference at stream offset %lld\n", static_cast<long long>(verify.firstMismatch()));
    std::printf("  resident memory: %.1f MB before, %.1f MB after (%+.1f MB), peak %.1f MB\n",
                double(rssBefore) / Figures::kMB, double(rssAfter) / Figures::kMB,
                double(rssAfter - rssBefore) / Figures::kMB, double(ProcStats::peakResidentBytes()) / Figures::kMB);
    Figures::put(key(prefix, "mb").c_str(), mb);
    Figures::put(key(prefix, "mbs").c_str(), mb / seconds);
    Figures::put(key(prefix, "cpu_per_mb").c_str(), cpu / mb);
    Figures::put(key(prefix, "lost").c_str(), double(bytes - matched));
    Figures::put(key(prefix, "exact").c_str(), exact ? 1 : 0);
    Figures::put(key(prefix, "rss_before_mb").c_str(), double(rssBefore) / Figures::kMB);
    Figures::put(key(prefix, "rss_after_mb").c_str(), double(rssAfter) / Figures::kMB);
    return exact ? 0 : 1;
}

int latency(int records, int recordSize, const std::string &prefix)
{
    TarvelRig rig;
    const ByteStream stream;
    PtyFeeder feeder(rig.pty().masterFd(), stream);
    FileProbe probe(rig.dayFilePath().toStdString(), stream, true, records, recordSize);
    double cpuStart = 0;
    std::int64_t startNs = 0;
    // The probe starts reading at the file's start: the day file is still empty here.
    std::int64_t doneNs = 0;
    QTimer check;
    check.setInterval(kCheckInterval);
    QObject::connect(&check, &QTimer::timeout, &rig.window(), [&] {
        const std::int64_t now = ProcStats::nowNs();
        if (feeder.done() && doneNs == 0)
            doneNs = now;
        if (probe.recordsSeen() < records && (doneNs == 0 || now - doneNs < 2000000000))
            return;
        check.stop();
        rig.stop();
    });
    rig.openAndRun([&] {
        cpuStart = ProcStats::processCpuSeconds();
        startNs = ProcStats::nowNs();
        probe.start();
        feeder.startRecords(records, recordSize, kRecordInterval);
        check.start();
    });
    // This process, less the feeding thread and the thread watching the file.
    const double cpu = ProcStats::processCpuSeconds() - cpuStart - feeder.cpuSeconds() - probe.cpuSeconds();
    const double cpuPct = 100.0 * cpu / (double(ProcStats::nowNs() - startNs) / 1e9);
    feeder.join();
    probe.stop();

    std::vector<double> ms;
    for (int i = 0; i < probe.recordsSeen(); ++i)
        ms.push_back(double(probe.seenNs(i) - feeder.writtenNs(i)) / 1e6);
    const bool exact = probe.check().exact(std::int64_t(records) * recordSize);
    std::printf("tarvel channel 1 latency, %d records of %d bytes every %d ms, write into the pty until the "
                "record is whole in the day file: p50 %.3f ms, p99 %.3f ms, max %.3f ms; %d records seen, day file %s; "
                "CPU %.2f %% of a core\n",
                records, recordSize, kRecordInterval / 1000, Figures::quantile(ms, 0.5), Figures::quantile(ms, 0.99),
                Figures::quantile(ms, 1.0), probe.recordsSeen(), exact ? "byte-exact" : "DIFFERS", cpuPct);
    Figures::put(key(prefix, "lat_p50_ms").c_str(), Figures::quantile(ms, 0.5));
    Figures::put(key(prefix, "lat_p99_ms").c_str(), Figures::quantile(ms, 0.99));
    Figures::put(key(prefix, "lat_lost").c_str(), records - probe.recordsSeen());
    Figures::put(key(prefix, "lat_cpu_pct").c_str(), cpuPct);
    return exact ? 0 : 1;
}
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "flow";
    std::int64_t bytes = 50000000;
    int records = 1000;
    int recordSize = kRecordSize;
    std::string prefix = "tarvel";
    std::string via;
    for (int i = 2; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--bytes"))
            bytes = std::atoll(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--records"))
            records = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--size"))
            recordSize = std::atoi(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--key"))
            prefix = argv[i + 1];
        else if (!std::strcmp(argv[i], "--via"))
            via = argv[i + 1];
    }
    if (mode == "flow")
        return flow(bytes, prefix, via);
    if (mode == "latency")
        return latency(records, recordSize, prefix);
    std::fprintf(stderr, "usage: bench_channel1 flow [--bytes N] [--key K] [--via ser2net] | latency [--records N] [--size B] [--key K]\n");
    return 2;
}
