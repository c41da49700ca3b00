// Channel 1 of the real window beside tarvel-capture, against the same window capturing
// the line itself:
//   bench_viewer viewer --service P --size B --interval US --seconds S [--warmup S] [--key K]
//       tarvel-capture --config holds a pseudo-terminal and captures it; the window, in this
//       process, finds it under its XDG_RUNTIME_DIR and shows its records as its viewer
//   bench_viewer alone --size B --interval US --seconds S [--warmup S] [--key K]
//       the window opens the pseudo-terminal itself and captures it (no service)
// Both feed call records into the pty from a thread of this process and give: CPU % of a
// core of the window (this process less the feeding thread), of its X server, of the
// service; and for each record, from just before the feeder's write of it until the
// window's box began to paint it and until that pass of the window's loop had ended
// (the paint flushed to the display). The day file is checked byte for byte; the box must
// have been handed every byte.
#include "backingstorechoice.h"
#include "benchoptions.h"
#include "boxwatch.h"
#include "capturecheck.h"
#include "channelcontrol.h"
#include "channelviewer.h"
#include "displayserver.h"
#include "figures.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "servicelink.h"
#include "subject.h"
#include "tarvelrig.h"
#include "terminalbox.h"
#include "viewerclient.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

namespace {
constexpr int kCheckMs = 5;              // between looks at the progress
constexpr int kAttachTimeoutMs = 15000;  // the window's look at the service runs every 2 s
constexpr std::int64_t kStallNs = 20'000'000'000;

// Runs `loop` until `done` says so, looking every kCheckMs; false after timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    const std::int64_t deadline = ProcStats::nowNs() + std::int64_t(timeoutMs) * 1'000'000;
    QEventLoop loop;
    QTimer look;
    look.setInterval(kCheckMs);
    bool met = done();
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        met = done();
        if (met || ProcStats::nowNs() > deadline)
            loop.quit();
    });
    if (!met) {
        look.start();
        loop.exec();
    }
    return met;
}

// The line the window shows: its feeding end, its day file, and a way into the loop the
// window runs while channel 1 is open.
struct Line
{
    int masterFd = -1;
    std::string dayFile;
    std::function<void(std::function<void()>)> run; // runs the function inside, returns when stopped
    std::function<void()> stop;
};

struct Clocks
{
    double window = 0;  // this process, CPU s
    double server = 0;  // its X server
    double service = 0; // tarvel-capture
    std::int64_t ns = 0;
};

int measure(const std::string &side, const Line &line, BoxWatch &watch, CpuOfProcesses &xServer, pid_t service,
            const BenchOptions &o)
{
    const int size = o.sizeOr(115);
    const ByteStream stream = ByteStream::records(size);
    PtyFeeder warming(line.masterFd, stream);
    PtyFeeder feeder(line.masterFd, stream);
    const int records = int(o.seconds * 1e6 / o.interval);
    const std::int64_t bytes = std::int64_t(records) * size;
    const int warmInterval = std::min(o.interval, 100000); // microseconds
    const int warmRecords = std::max(1, int(o.warmup * 1e6 / warmInterval));
    std::int64_t dayAtStart = 0;
    Clocks start;
    Clocks end;
    const auto clocks = [&] {
        Clocks c;
        c.window = ProcStats::processCpuSeconds();
        c.server = xServer.empty() ? 0 : xServer.seconds();
        c.service = service > 0 ? ProcStats::otherProcessCpuSeconds(service) : 0;
        c.ns = ProcStats::nowNs();
        return c;
    };
    QTimer check;
    check.setInterval(kCheckMs);
    QObject::connect(&check, &QTimer::timeout, [&] {
        const bool stalled = ProcStats::nowNs() - feeder.endNs() > kStallNs;
        // Until the box has painted the last record: a paint may wait a frame.
        const bool shown = watch.bytes() >= bytes && watch.seen(bytes).paintedNs >= 0;
        if (!feeder.done() || (!shown && !stalled))
            return;
        end = clocks();
        check.stop();
        line.stop();
    });
    const auto startMeasuring = [&] {
        warming.join();
        dayAtStart = ProcStats::fileBytes(line.dayFile);
        watch.restart();
        xServer.start();
        start = clocks();
        feeder.startRecords(records, size, o.interval);
        // Looked at only once the last record is due: the looking costs nothing meanwhile.
        QTimer::singleShot(int(o.seconds * 1000), [&] { check.start(); });
    };
    QTimer warmed;
    warmed.setInterval(kCheckMs);
    QObject::connect(&warmed, &QTimer::timeout, [&] {
        if (!warming.done() || watch.bytes() < std::int64_t(warmRecords) * size)
            return;
        warmed.stop();
        startMeasuring();
    });
    line.run([&] {
        watch.restart();
        warming.startRecords(warmRecords, size, warmInterval);
        warmed.start();
    });
    feeder.join();

    CaptureCheck verify(stream, true);
    const bool fileExact = verify.feedFile(line.dayFile.c_str(), dayAtStart) && verify.exact(bytes);
    const bool boxWhole = watch.bytes() == bytes;
    const double wall = double(end.ns - feeder.startNs()) / 1e9;
    const double window = end.window - start.window - feeder.cpuSeconds();
    const double server = end.server - start.server;
    const double svc = end.service - start.service;
    std::vector<double> toPaint, toPainted, toHandled;
    for (int i = 0; i < records; ++i) {
        const BoxWatch::Seen s = watch.seen(std::int64_t(i + 1) * size);
        const std::int64_t written = feeder.writtenNs(i);
        if (s.handledNs >= 0)
            toHandled.push_back(double(s.handledNs - written) / 1e6);
        if (s.paintNs >= 0)
            toPaint.push_back(double(s.paintNs - written) / 1e6);
        if (s.paintedNs >= 0)
            toPainted.push_back(double(s.paintedNs - written) / 1e6);
    }
    const auto pct = [wall](double cpu) { return 100.0 * cpu / wall; };
    std::printf("%s (%s): %d records of %d bytes every %.0f ms for %.1f s: window %.3f%%, its X server %.3f%%, "
                "the service %.3f%%, together %.3f%% of a core; day file %s, box %s (%lld of %lld bytes)\n",
                side.c_str(), qPrintable(QGuiApplication::platformName()), records, size, o.interval / 1000.0, wall,
                pct(window), pct(server), pct(svc), pct(window + server + svc), fileExact ? "byte-exact" : "DIFFERS",
                boxWhole ? "whole" : "SHORT", static_cast<long long>(watch.bytes()), static_cast<long long>(bytes));
    std::printf("  feeder's write to: the window's handling p50 %.3f p99 %.3f ms; the box's paint begun p50 %.3f "
                "p99 %.3f max %.3f ms; that pass ended p50 %.3f p99 %.3f max %.3f ms (%zu of %d records painted)\n",
                Figures::quantile(toHandled, 0.5), Figures::quantile(toHandled, 0.99), Figures::quantile(toPaint, 0.5),
                Figures::quantile(toPaint, 0.99), Figures::quantile(toPaint, 1.0), Figures::quantile(toPainted, 0.5),
                Figures::quantile(toPainted, 0.99), Figures::quantile(toPainted, 1.0), toPainted.size(), records);
    const std::string prefix = o.key + "." + side + ".";
    const auto put = [&prefix](const char *name, double value) { Figures::put((prefix + name).c_str(), value); };
    put("win_pct", pct(window));
    put("x_pct", pct(server));
    put("svc_pct", pct(svc));
    put("total_pct", pct(window + server + svc));
    put("handled_p99_ms", Figures::quantile(toHandled, 0.99));
    put("paint_p50_ms", Figures::quantile(toPaint, 0.5));
    put("paint_p99_ms", Figures::quantile(toPaint, 0.99));
    put("painted_p50_ms", Figures::quantile(toPainted, 0.5));
    put("painted_p99_ms", Figures::quantile(toPainted, 0.99));
    put("painted_max_ms", Figures::quantile(toPainted, 1.0));
    put("unpainted", double(records) - double(toPainted.size()));
    put("exact", fileExact && boxWhole ? 1 : 0);
    return fileExact && boxWhole ? 0 : 1;
}

TerminalBox &boxOf(TarvelRig &rig)
{
    return *rig.window().findChild<TerminalBox *>(QStringLiteral("txtRXTX"));
}

int alone(const BenchOptions &o)
{
    TarvelRig rig;
    BoxWatch watch(boxOf(rig));
    // After the channel's own handler: the chunk is in the box, painted when it was due.
    QObject::connect(&rig.window().channel1().engine(), &ChannelEngine::received, &watch,
                     [&watch](const QByteArray &chunk) { watch.chunkHandled(chunk.size()); });
    CpuOfProcesses xServer;
    xServer.add(DisplayServer::pid());
    Line line;
    line.masterFd = rig.pty().masterFd();
    line.dayFile = rig.dayFilePath().toStdString();
    line.run = [&rig](std::function<void()> inside) { rig.openAndRun(std::move(inside)); };
    line.stop = [&rig] { rig.stop(); };
    return measure("alone", line, watch, xServer, -1, o);
}

int viewer(const BenchOptions &o)
{
    Subject service(Subject::Kind::Service, o.service);
    if (!service.start()) {
        std::printf("%s\n", service.errorText().c_str());
        return 1;
    }
    // Where the window looks for a --config service of its session.
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(service.runtimeFolder()));
    TarvelRig rig;
    BoxWatch watch(boxOf(rig));
    ViewerClient &client = rig.window().serviceLink().client();
    QObject::connect(&client, &ViewerClient::chunk, &watch,
                     [&watch](quint64, ViewerMessages::ChunkKind kind, const QByteArray &bytes) {
                         if (kind == ViewerMessages::ChunkKind::Received)
                             watch.chunkHandled(bytes.size());
                     });
    ChannelControl &channel = rig.window().channel1();
    if (!waitFor([&] { return channel.viewing() && channel.viewer() && channel.viewer()->portOpen(); }, kAttachTimeoutMs)) {
        std::printf("the window did not attach to the service with its port open within %d ms\n", kAttachTimeoutMs);
        return 1;
    }
    CpuOfProcesses xServer;
    xServer.add(DisplayServer::pid());
    QEventLoop loop;
    Line line;
    line.masterFd = service.masterFd();
    line.dayFile = service.output();
    line.run = [&loop](std::function<void()> inside) {
        QTimer::singleShot(0, &loop, std::move(inside));
        loop.exec();
    };
    line.stop = [&loop] { loop.quit(); };
    const int status = measure("viewer", line, watch, xServer, service.pid(), o);
    // As the window's close does: let go of the service before the window goes.
    rig.window().serviceLink().stop();
    return status;
}
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BackingStoreChoice::apply(); // as the program does
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const BenchOptions o = BenchOptions::parse(argc, argv, 2);
    if (mode == "alone")
        return alone(o);
    if (mode == "viewer" && !o.service.empty())
        return viewer(o);
    std::fprintf(stderr, "usage: bench_viewer viewer --service P | alone, then [--size B] [--interval US] [--seconds S] "
                         "[--warmup S] [--key K]\n");
    return 2;
}
