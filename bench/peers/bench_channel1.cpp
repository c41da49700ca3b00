// Channel 1 of the real window, event-driven, with display and capture, fed through
// a pseudo-terminal:
//   bench_channel1 flow [--bytes N] [--key K]   throughput, CPU per MB, resident memory
//   bench_channel1 latency [--records N] [--size B]  write-to-day-file latency of B-byte records
//                                               (100 unless told) every 10 ms, and the CPU they cost
//   bench_channel1 flow --via ser2net ...        the same flow, channel 1 on ser2net's raw TCP
//                                                accepter in front of the pseudo-terminal
//   bench_channel1 rate --size B --interval US --seconds S [--warmup S] [--key K]
//                                               CPU, % of a core, of call records that arrive one at a time
// The day file is checked byte for byte against what was sent, each CR LF where the
// input has none taken as the line break the capture adds after a chunk.
#include "backingstorechoice.h"
#include "benchoptions.h"
#include "capturecheck.h"
#include "cpuplacement.h"
#include "displayserver.h"
#include "fileprobe.h"
#include "figures.h"
#include "instructioncount.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "ser2netpeer.h"
#include "settingsstore.h"
#include "tarvelrig.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>

namespace {
// Counts the paints of every widget, by name, to show what repaints while records arrive.
class PaintTally : public QObject
{
public:
    std::map<QString, int> paints;
    int frames = 0; // repaints of the window, each flushed on its own

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && object->isWidgetType()
            && static_cast<const QWidget *>(object)->isWindow())
            ++frames;
        if (event->type() == QEvent::Paint && object->isWidgetType()) {
            const QObject *named = object;
            while (named && named->objectName().isEmpty())
                named = named->parent();
            ++paints[(named ? named->objectName() : QStringLiteral("?")) + QLatin1Char('/')
                     + QString::fromLatin1(object->metaObject()->className())];
        }
        return false;
    }
};

constexpr int kCheckInterval = 5;       // milliseconds between looks at the progress
constexpr std::int64_t kStall = 20000;  // milliseconds without progress before giving up
constexpr int kRecordSize = 100;        // bytes, unless told
constexpr int kCallRecordSize = 115;    // bytes, unless told
constexpr int kRecordInterval = 10000;  // microseconds

std::int64_t fileSize(const QString &path)
{
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? std::int64_t(st.st_size) : -1;
}

// Feeds the day file to the check, less what it held before the port was opened.
void checkDayFile(CaptureCheck &verify, const QString &dayFile, std::int64_t sizeAtStart)
{
    std::FILE *file = std::fopen(dayFile.toLocal8Bit().constData(), "rb");
    if (!file)
        return;
    std::fseek(file, long(sizeAtStart), SEEK_SET);
    std::vector<char> buffer(1 << 20);
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0)
        verify.feed(buffer.data(), std::int64_t(n));
    std::fclose(file);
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
    checkDayFile(verify, dayFile, sizeAtStart);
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

// Records of `size` bytes (printable, ending in CR LF) every `intervalUs`; nothing
// of the benchmark runs in this process meanwhile but the feeding thread, whose CPU
// is taken out.
// With a warm-up, as many seconds of records go first, unmeasured: the glyphs they
// bring are drawn once, and the banner's paint after the open is behind them.
int rate(int size, int intervalUs, double seconds, double warmup, const std::string &prefix)
{
    TarvelRig rig;
    const ByteStream stream = ByteStream::records(size);
    PtyFeeder warming(rig.pty().masterFd(), stream);
    PtyFeeder feeder(rig.pty().masterFd(), stream);
    const QString dayFile = rig.dayFilePath();
    std::int64_t sizeAtStart = fileSize(dayFile);
    const int records = int(seconds * 1e6 / intervalUs);
    const std::int64_t bytes = std::int64_t(records) * size;

    double cpuStart = 0;
    double cpuEnd = 0;
    std::int64_t endNs = 0;
    std::int64_t chunksAtStart = 0;
    double serverCpu = 0;
    CpuOfProcesses server; // the X server, when there is one
    server.add(DisplayServer::pid());
    PaintTally tally;
    const bool showPaints = qEnvironmentVariableIsSet("TARVEL_BENCH_PAINTS");
    QTimer check;
    check.setInterval(kCheckInterval);
    QObject::connect(&check, &QTimer::timeout, &rig.window(), [&] {
        const std::int64_t data = fileSize(dayFile) - sizeAtStart - 2 * (rig.receives() - chunksAtStart);
        const bool stalled = ProcStats::nowNs() - feeder.endNs() > kStall * 1000000;
        if (!feeder.done() || (data < bytes && !stalled))
            return;
        cpuEnd = ProcStats::processCpuSeconds();
        serverCpu = server.seconds();
        InstructionCount::end();
        endNs = ProcStats::nowNs();
        check.stop();
        rig.stop();
    });
    const auto measure = [&] {
        sizeAtStart = fileSize(dayFile);
        chunksAtStart = rig.receives();
        if (showPaints)
            qApp->installEventFilter(&tally);
        InstructionCount::begin();
        server.start();
        cpuStart = ProcStats::processCpuSeconds();
        feeder.startRecords(records, size, intervalUs);
        // Looked at only once the last record is due, so that the looking costs nothing
        // while the records arrive.
        QTimer::singleShot(int(seconds * 1000), &rig.window(), [&] {
            check.start();
        });
    };
    // At most 100 ms apart, so that a run without records has its warm-up too.
    const int warmInterval = std::min(intervalUs, 100000); // microseconds
    const int warmRecords = int(warmup * 1e6 / warmInterval);
    QTimer warmed;
    warmed.setInterval(kCheckInterval);
    QObject::connect(&warmed, &QTimer::timeout, &rig.window(), [&] {
        const std::int64_t data = fileSize(dayFile) - sizeAtStart - 2 * (rig.receives() - chunksAtStart);
        if (!warming.done() || data < std::int64_t(warmRecords) * size)
            return;
        warmed.stop();
        warming.join();
        measure();
    });
    rig.openAndRun([&] {
        if (warmRecords == 0) {
            measure();
            return;
        }
        chunksAtStart = rig.receives();
        warming.startRecords(warmRecords, size, warmInterval);
        warmed.start();
    });
    feeder.join();

    CaptureCheck verify(stream, true);
    checkDayFile(verify, dayFile, sizeAtStart);
    const bool exact = verify.exact(bytes);
    const double wall = double(endNs - feeder.startNs()) / 1e9;
    const double cpu = cpuEnd - cpuStart - feeder.cpuSeconds();
    const std::int64_t chunks = rig.receives() - chunksAtStart;
    std::printf("tarvel channel 1 (event-driven, display + capture, %s): %d records of %d bytes every %.0f ms for "
                "%.1f s: %.3f CPU s = %.2f%% of a core, %lld chunks, %.3f ms CPU per chunk; day file %s\n",
                qPrintable(QGuiApplication::platformName()), records, size, intervalUs / 1000.0, wall, cpu,
                100.0 * cpu / wall, static_cast<long long>(chunks), chunks ? 1000.0 * cpu / double(chunks) : 0.0,
                exact ? "byte-exact" : "DIFFERS");
    if (!server.empty())
        std::printf("  its X server: %.3f CPU s = %.2f%% of a core; both together %.2f%%\n", serverCpu,
                    100.0 * serverCpu / wall, 100.0 * (cpu + serverCpu) / wall);
    if (showPaints)
        std::printf("  frames of the window: %d\n", tally.frames);
    for (const auto &[name, count] : tally.paints)
        std::printf("  paints of %s: %d\n", qPrintable(name), count);
    Figures::put(key(prefix, "pct").c_str(), 100.0 * cpu / wall);
    if (!server.empty())
        Figures::put(key(prefix, "x_pct").c_str(), 100.0 * serverCpu / wall);
    Figures::put(key(prefix, "records").c_str(), records);
    Figures::put(key(prefix, "seconds").c_str(), wall);
    Figures::put(key(prefix, "ms_per_chunk").c_str(), chunks ? 1000.0 * cpu / double(chunks) : 0.0);
    Figures::put(key(prefix, "exact").c_str(), exact ? 1 : 0);
    return exact ? 0 : 1;
}

int latency(int records, int recordSize, const std::string &prefix)
{
    // Before the rig, so that nothing of the window runs on the probe's CPU.
    const int probeCpu = CpuPlacement::reserveOne();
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
        probe.start(probeCpu);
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
    BackingStoreChoice::apply(); // as the program does
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "flow";
    const BenchOptions o = BenchOptions::parse(argc, argv, 2);
    if (mode == "flow")
        return flow(o.bytes, o.key, o.via);
    if (mode == "latency")
        return latency(o.records, o.sizeOr(kRecordSize), o.key);
    if (mode == "rate")
        return rate(o.sizeOr(kCallRecordSize), o.interval, o.seconds, o.warmup, o.key);
    std::fprintf(stderr, "usage: bench_channel1 flow [--bytes N] [--key K] [--via ser2net] | latency [--records N] [--size B] [--key K] | "
                         "rate [--size B] [--interval US] [--seconds S] [--warmup S] [--key K]\n");
    return 2;
}
