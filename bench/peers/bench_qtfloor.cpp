// The least a Qt program spends on a call record, beside the rate rows:
//   bench_qtfloor loop --size B --interval US --seconds S    read the pty, append to a file
//   bench_qtfloor widget --size B --interval US --seconds S  the same, and repaint the rows
//                                                            the record covers in a widget
//   bench_qtfloor text --size B --interval US --seconds S    the same, but the rows show the
//                                                            record's text, and scroll
//   bench_qtfloor flow --bytes N                             read the pty as fast as it is fed and
//                                                            append each chunk to a file: the most a
//                                                            reader of this pty gets on this machine
// The pseudo-terminal is read on a socket notifier and each chunk appended to a file
// kept open. The widget's rows are as wide and as high as channel 1's box rows, are
// painted from a ready image and flushed at once: no text, no scroll, no other
// controls, no clocks. Whatever a program drawn with Qt widgets does per record costs
// at least this on the same machine. The text form is the least a Qt widget that
// shows what it receives spends: the record's characters drawn in the box's face as
// glyphs without shaping, the rows above moved up by a blit, and still no caret, no
// selection, no scroll bar and no other controls.
#include "backingstorechoice.h"
#include "benchoptions.h"
#include "capturecheck.h"
#include "displayserver.h"
#include "figures.h"
#include "instructioncount.h"
#include "procstats.h"
#include "ptyfeeder.h"
#include "ptypair.h"
#include "terminalfont.h"

#include <QApplication>
#include <QGlyphRun>
#include <QRawFont>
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
#include <array>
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

// The last rows of the text received, wrapped at the row's width, painted with the
// box's face from glyphs looked up once per character code.
class TextRowsWidget : public QWidget
{
public:
    TextRowsWidget()
        : m_font(QRawFont::fromFont(TerminalFont::face()))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(kRowWidth, kRows * kRowHeight);
        for (int c = 0; c < 256; ++c) {
            const QChar ch(c);
            quint32 glyph = 0;
            int count = 1;
            if (m_font.glyphIndexesForChars(&ch, 1, &glyph, &count) && count == 1)
                m_glyphs[std::size_t(c)] = glyph;
        }
        // A monospaced face: every cell as wide as a digit's advance.
        m_advance = m_font.advancesForGlyphIndexes(QList<quint32>{ m_glyphs['0'] }).value(0).x();
        // The first paint draws every printable character once, as the channel's
        // warm-up does, so that the measured records find their glyphs cached.
        for (int c = 0x20; c < 0x7f; ++c)
            m_rows[std::size_t((c - 0x20) / kRowChars)].append(char(c));
        m_last = (0x7f - 0x20) / kRowChars + 1;
    }

    // Adds the chunk's characters to the rows; the rows above move up by a blit and
    // the rows it wrote are repainted at once.
    void chunk(const char *bytes, qint64 size)
    {
        int scrolled = 0; // rows
        const int firstDirty = m_last;
        for (qint64 i = 0; i < size; ++i) {
            const uchar c = uchar(bytes[i]);
            if (c == '\r')
                continue;
            if (c == '\n' || m_rows[std::size_t(m_last)].size() >= kRowChars) {
                newRow(scrolled);
                if (c == '\n')
                    continue;
            }
            m_rows[std::size_t(m_last)].append(c);
        }
        if (scrolled > 0)
            scroll(0, -std::min(scrolled, kRows) * kRowHeight);
        const int top = std::max(0, firstDirty - scrolled);
        repaint(QRect(0, top * kRowHeight, kRowWidth, (kRows - top) * kRowHeight));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        const QRect r = event->rect();
        painter.fillRect(r, Qt::white);
        painter.setPen(Qt::red);
        QList<quint32> glyphs;
        QList<QPointF> positions;
        for (int row = r.top() / kRowHeight; row <= std::min(kRows - 1, r.bottom() / kRowHeight); ++row) {
            const QByteArray &text = m_rows[std::size_t(row)];
            glyphs.clear();
            positions.clear();
            for (qsizetype i = 0; i < text.size(); ++i) {
                if (text[i] == ' ')
                    continue;
                glyphs.append(m_glyphs[uchar(text[i])]);
                positions.append(QPointF(2 + i * m_advance, row * kRowHeight + m_font.ascent()));
            }
            if (glyphs.isEmpty())
                continue;
            QGlyphRun run;
            run.setRawFont(m_font);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            painter.drawGlyphRun(QPointF(), run);
        }
    }

private:
    // The rows stay in place on screen; m_last is the row being written.
    void newRow(int &scrolled)
    {
        if (m_last + 1 < kRows) {
            ++m_last;
            return;
        }
        std::rotate(m_rows.begin(), m_rows.begin() + 1, m_rows.end());
        m_rows.back().clear();
        ++scrolled;
    }

    QRawFont m_font;
    std::array<quint32, 256> m_glyphs {};
    qreal m_advance = 0; // pixels
    std::array<QByteArray, kRows> m_rows;
    int m_last = 0;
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

enum class Floor { Loop, Widget, Text };

int rate(Floor floor, int size, int intervalUs, double seconds)
{
    PtyAndLog io;
    if (!io.ready())
        return 1;
    const int in = io.in;
    const int log = io.log;
    const QByteArray &logPath = io.logPath;
    PtyPair &pty = io.pty;
    const bool paint = floor != Floor::Loop;
    RowsWidget widget;
    TextRowsWidget text;
    if (floor == Floor::Widget)
        widget.show();
    if (floor == Floor::Text)
        text.show();

    bool failed = false;
    char buffer[4096];
    QSocketNotifier notifier(in, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &widget, [&] {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n <= 0)
            return;
        failed = failed || ::write(log, buffer, std::size_t(n)) != n;
        if (floor == Floor::Widget)
            widget.chunk(n);
        if (floor == Floor::Text)
            text.chunk(buffer, n);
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
    const char *what = floor == Floor::Text ? "text" : paint ? "widget" : "loop";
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
    if (mode == "loop" || mode == "widget" || mode == "text") {
        const Floor floor = mode == "text" ? Floor::Text : mode == "widget" ? Floor::Widget : Floor::Loop;
        return rate(floor, o.sizeOr(115), o.interval, o.seconds);
    }
    std::fprintf(stderr, "usage: bench_qtfloor loop|widget|text [--size B] [--interval US] [--seconds S] | flow [--bytes N]\n");
    return 2;
}
