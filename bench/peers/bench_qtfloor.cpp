// The least a Qt program spends on a call record, beside the rate rows:
//   bench_qtfloor loop --size B --interval US --seconds S    read the pty, append to a file
//   bench_qtfloor widget --size B --interval US --seconds S  the same, and repaint the rows
//                                                            the record covers in a widget
//   bench_qtfloor flow --bytes N                             read the pty as fast as it is fed and
//                                                            append each chunk to a file: the most a
//                                                            reader of this pty gets on this machine
// The pseudo-terminal is read on a socket notifier and each chunk appended to a file
// kept open. The widget's rows are as wide and as high as channel 1's box rows, are
// painted from a ready image and flushed at once: no text, no scroll, no other
// controls, no clocks. Whatever a program drawn with Qt widgets does per record costs
// at least this on the same machine.
#include "backingstorechoice.h"
#include "benchoptions.h"
#include "capturecheck.h"
#include "displayserver.h"
#include "figures.h"
#include "instructioncount.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "ptypair.h"

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kRowWidth = 473;   // pixels, channel 1's box at its default size
constexpr int kRowHeight = 15;   // pixels, a row of the default font
constexpr int kRowChars = 67;    // characters in such a row
constexpr int kRows = 20;        // rows in the widget
constexpr int kCheckInterval = 5; // milliseconds between looks once the last record is due
constexpr std::int64_t kStall = 20000; // milliseconds without the whole stream before giving up

// Rows painted from one ready image, opaque, so that nothing beneath is painted.
class RowsWidget : public QWidget
{
public:
    RowsWidget()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(kRowWidth, kRows * kRowHeight);
        m_rows.fill(Qt::white);
    }

    // Repaints, at once, the rows a chunk of `bytes` covers after the last ones.
    void chunk(qint64 bytes)
    {
        const int rows = int(std::min<qint64>(kRows, (bytes + kRowChars - 1) / kRowChars));
        if (m_next + rows > kRows)
            m_next = 0;
        repaint(QRect(0, m_next * kRowHeight, kRowWidth, rows * kRowHeight));
        m_next += rows;
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect r = event->rect();
        painter.drawImage(r.topLeft(), m_rows, QRect(QPoint(0, 0), r.size()));
    }

private:
    QImage m_rows { kRowWidth, kRows * kRowHeight, QImage::Format_RGB32 };
    int m_next = 0;
};

// A pseudo-terminal read on its slave side and a log kept open, in a folder of
// their own; the pair's line is raw already.
struct PtyAndLog
{
    PtyAndLog()
        : in(::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
        , logPath(folder.filePath(QStringLiteral("log")).toLocal8Bit())
        , log(::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600))
    {
    }
    ~PtyAndLog()
    {
        if (in >= 0)
            ::close(in);
        if (log >= 0)
            ::close(log);
    }
    // Says so when it could not be set up.
    bool ready() const
    {
        if (pty.isValid() && folder.isValid() && in >= 0 && log >= 0)
            return true;
        std::fprintf(stderr, "bench_qtfloor: cannot set up the pty or the log\n");
        return false;
    }

    PtyPair pty;
    QTemporaryDir folder;
    const int in;
    const QByteArray logPath;
    const int log;
};

int rate(bool paint, int size, int intervalUs, double seconds)
{
    PtyAndLog io;
    if (!io.ready())
        return 1;
    const int in = io.in;
    const int log = io.log;
    const QByteArray &logPath = io.logPath;
    PtyPair &pty = io.pty;
    RowsWidget widget;
    if (paint)
        widget.show();

    bool failed = false;
    char buffer[4096];
    QSocketNotifier notifier(in, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &widget, [&] {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n <= 0)
            return;
        failed = failed || ::write(log, buffer, std::size_t(n)) != n;
        if (paint)
            widget.chunk(n);
    });

    const ByteStream stream = ByteStream::records(size);
    PtyFeeder feeder(pty.masterFd(), stream);
    const int records = int(seconds * 1e6 / intervalUs);
    const std::int64_t bytes = std::int64_t(records) * size;
    double cpuStart = 0;
    double cpuEnd = 0;
    double serverCpu = 0;
    CpuOfProcesses server; // the X server, when there is one
    server.add(DisplayServer::pid());
    std::int64_t endNs = 0;
    QTimer check;
    check.setInterval(kCheckInterval);
    QObject::connect(&check, &QTimer::timeout, &widget, [&] {
        const bool stalled = ProcStats::nowNs() - feeder.endNs() > kStall * 1000000;
        if (!feeder.done() || (::lseek(log, 0, SEEK_END) < bytes && !stalled))
            return;
        cpuEnd = ProcStats::processCpuSeconds();
        serverCpu = server.seconds();
        InstructionCount::end();
        endNs = ProcStats::nowNs();
        qApp->quit();
    });
    // Once the window is up and drawn, as the channel's rate run starts once the window is.
    QTimer::singleShot(500, &widget, [&] {
        InstructionCount::begin();
        server.start();
        cpuStart = ProcStats::processCpuSeconds();
        feeder.startRecords(records, size, intervalUs);
        QTimer::singleShot(int(seconds * 1000), &widget, [&] { check.start(); });
    });
    QApplication::exec();
    feeder.join();

    CaptureCheck verify(stream, false);
    verify.feedFile(logPath.constData());
    const bool exact = !failed && verify.exact(bytes);
    const double wall = double(endNs - feeder.startNs()) / 1e9;
    const double cpu = cpuEnd - cpuStart - feeder.cpuSeconds();
    const char *what = paint ? "widget" : "loop";
    std::printf("bare Qt %s (%s): %d records of %d bytes every %.0f ms for %.1f s: %.3f CPU s = %.2f%% of a core; "
                "log %s\n",
                what, paint ? qPrintable(QGuiApplication::platformName()) : "no window", records, size,
                intervalUs / 1000.0, wall, cpu, 100.0 * cpu / wall, exact ? "byte-exact" : "DIFFERS");
    if (!server.empty())
        std::printf("  its X server: %.3f CPU s = %.2f%% of a core; both together %.2f%%\n", serverCpu,
                    100.0 * serverCpu / wall, 100.0 * (cpu + serverCpu) / wall);
    const std::string key = std::string("qt") + what + ".rate_" + std::to_string(size) + "_" + std::to_string(intervalUs / 1000);
    Figures::put((key + "_pct").c_str(), 100.0 * cpu / wall);
    if (!server.empty())
        Figures::put((key + "_x_pct").c_str(), 100.0 * serverCpu / wall);
    Figures::put((key + "_records").c_str(), records);
    Figures::put((key + "_exact").c_str(), exact ? 1 : 0);
    return exact ? 0 : 1;
}
}

// The flood's ceiling: the same stream as channel 1's flow, read on a notifier and
// appended to a file kept open, nothing shown.
int flow(std::int64_t bytes)
{
    PtyAndLog io;
    if (!io.ready())
        return 1;
    const int in = io.in;
    const int log = io.log;
    const ByteStream stream;
    PtyFeeder feeder(io.pty.masterFd(), stream);
    bool failed = false;
    std::int64_t logged = 0;
    std::int64_t endNs = 0;
    double cpuStart = 0;
    double cpuEnd = 0;
    std::vector<char> buffer(1 << 16);
    QSocketNotifier notifier(in, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, qApp, [&] {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n <= 0)
            return;
        failed = failed || ::write(log, buffer.data(), std::size_t(n)) != n;
        logged += n;
        if (logged < bytes)
            return;
        endNs = ProcStats::nowNs();
        cpuEnd = ProcStats::processCpuSeconds();
        qApp->quit();
    });
    QTimer::singleShot(0, qApp, [&] {
        cpuStart = ProcStats::processCpuSeconds();
        feeder.startFlow(bytes);
    });
    QApplication::exec();
    feeder.join();
    CaptureCheck verify(stream, false);
    verify.feedFile(io.logPath.constData());
    const bool exact = !failed && verify.exact(bytes);
    const double seconds = double(endNs - feeder.startNs()) / 1e9;
    const double mb = double(bytes) / Figures::kMB;
    const double cpu = cpuEnd - cpuStart - feeder.cpuSeconds();
    std::printf("bare Qt loop (no window), flow: %.1f MB in %.3f s = %.2f MB/s, %.4f CPU s per MB; log %s\n", mb,
                seconds, mb / seconds, cpu / mb, exact ? "byte-exact" : "DIFFERS");
    Figures::put("qtloop.flow_mbs", mb / seconds);
    Figures::put("qtloop.flow_exact", exact ? 1 : 0);
    return exact ? 0 : 1;
}

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BackingStoreChoice::apply(); // the pixels reach the server as the program's do
    QApplication app(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    const BenchOptions o = BenchOptions::parse(argc, argv, 2);
    if (mode == "flow")
        return flow(o.bytes);
    if (mode == "loop" || mode == "widget")
        return rate(mode == "widget", o.sizeOr(115), o.interval, o.seconds);
    std::fprintf(stderr, "usage: bench_qtfloor loop|widget [--size B] [--interval US] [--seconds S] | flow [--bytes N]\n");
    return 2;
}
