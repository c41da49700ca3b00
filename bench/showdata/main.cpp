// Average cost of one ShowData call with 1-character chunks, on a shown box under the
// offscreen platform, with events processed every few calls so that painting counts.
// Enough calls run to go through several trims of the box. Then the CPU of one call
// record arriving on its own, 20 ms after the last, until it is painted.

#include "paintcounter.h"
#include "appendfilter.h"
#include "backingstorechoice.h"
#include "procstats.h"
#include "terminalbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int Calls = 60000;  // about 14 trims of 4096 characters
constexpr int BoxWidth = 489; // pixels, as in the main window
constexpr int BoxHeight = 124; // pixels


// The size and colours of the main window's box, shown.
void showLikeTheWindow(TerminalBox &box)
{
    box.resize(BoxWidth, BoxHeight);
    box.setBaseColor(QColor(0xC0, 0xFF, 0xC0));
    box.setTextColor(QColor(0xFF, 0x00, 0x00));
    box.show();
    if (!QTest::qWaitForWindowExposed(&box))
        std::fprintf(stderr, "the box was not exposed\n");
}

struct Result
{
    double microsPerCall = 0;
    int paints = 0;
    int trims = 0;
    bool screenUpToDate = false;
};

// `next` gives the chunk of call i.
template<typename Next>
Result run(const QString &start, int processEvery, Next next)
{
    TerminalBox box;
    showLikeTheWindow(box);
    PaintCounter counter;
    box.viewport()->installEventFilter(&counter);
    AppendFilter filter;
    QString data = start;
    filter.ShowData(box, data);
    QApplication::processEvents();
    counter.paints = 0;

    Result result;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < Calls; ++i) {
        const int before = box.length();
        QString chunk = next(i);
        filter.ShowData(box, chunk);
        if (box.length() < before)
            ++result.trims;
        if (i % processEvery == processEvery - 1)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    result.microsPerCall = double(timer.nsecsElapsed()) / 1000.0 / Calls;
    result.paints = counter.paints;
    QTest::qWait(50); // milliseconds; lets a throttled repaint through
    // The figures count only if the screen shows what a paint from scratch shows.
    const QImage shown = box.screen()->grabWindow(box.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage fresh = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    result.screenUpToDate = shown == fresh;
    return result;
}

// A call record (115 bytes with its CR LF) every 20 ms into a box already full of them;
// CPU from each record's ShowData until its paint has landed, and while the box waits.
double isolatedChunkMicros(int chunks)
{
    constexpr int Spacing = 20; // milliseconds
    TerminalBox box;
    showLikeTheWindow(box);
    PaintCounter counter;
    box.viewport()->installEventFilter(&counter);
    AppendFilter filter;
    auto record = [](int i) {
        QString r = QStringLiteral("%1 12/24 11:%2 0012 01 0812345678").arg(i, 6, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'));
        r += QString(113 - r.size(), QLatin1Char(' '));
        return r + QStringLiteral("\r\n");
    };
    for (int i = 0; i < 200; ++i) {
        QString r = record(i);
        filter.ShowData(box, r);
    }
    QTest::qWait(100); // milliseconds
    // One timer wakes the loop for each record, as the port's data would; the loop
    // sleeps in between.
    int sent = 0;
    int late = 0;
    QEventLoop loop;
    QTimer next;
    next.setTimerType(Qt::PreciseTimer);
    next.setInterval(Spacing);
    QObject::connect(&next, &QTimer::timeout, &box, [&] {
        if (sent > 0 && counter.paints < sent)
            ++late; // the last record is not painted yet
        if (sent == chunks) {
            next.stop();
            loop.quit();
            return;
        }
        QString r = record(sent++);
        filter.ShowData(box, r);
    });
    counter.paints = 0;
    const double start = ProcStats::processCpuSeconds();
    next.start();
    loop.exec();
    if (late > 0)
        std::printf("WARNING: %d records were not painted before the next one\n", late);
    return (ProcStats::processCpuSeconds() - start) * 1e6 / chunks;
}

void report(const char *what, int processEvery, const Result &r)
{
    if (!r.screenUpToDate)
        std::printf("WARNING: the screen differs from a fresh paint after this run\n");
    if (processEvery >= Calls)
        std::printf("%-36s no events until the end:   %7.2f us per call (%d paints, %d trims)\n", what,
                    r.microsPerCall, r.paints, r.trims);
    else
        std::printf("%-36s events every %2d calls:    %7.2f us per call (%d paints, %d trims)\n", what, processEvery,
                    r.microsPerCall, r.paints, r.trims);
}
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    BackingStoreChoice::apply(); // as the program does
    QApplication app(argc, argv);
    // "isolated [N]": only the figure of records that arrive on their own.
    const bool isolatedOnly = argc > 1 && !std::strcmp(argv[1], "isolated");
    const int records = isolatedOnly && argc > 2 ? std::atoi(argv[2]) : 250;
    auto isolatedReport = [records] {
        const double isolated = isolatedChunkMicros(records);
        std::printf("one 115-byte record every 20 ms, ShowData until its paint has landed (%s): %.1f us CPU per record\n",
                    qPrintable(QGuiApplication::platformName()), isolated);
    };
    if (isolatedOnly) {
        isolatedReport();
        return 0;
    }

    QString longLine;
    for (int i = 0; i < 16000; ++i)
        longLine += QChar(u'a' + i % 26);
    auto letter = [](int i) { return QString(QChar(u'a' + i % 26)); };

    // 78 letters and a CR make an 80-character line once the filter adds the LF.
    QString lines;
    while (lines.size() < 16000 - 80)
        lines += QString(78, QLatin1Char('x')) + QLatin1Char('\r');
    auto lineChunk = [](int i) { return i % 79 == 78 ? QStringLiteral("\r") : QString(QChar(u'a' + i % 26)); };

    std::printf("ShowData, 1-character chunks, %d calls per figure (target: at most 20 us per call)\n", Calls);
    for (int every : { 1, 8, Calls }) {
        report("one 16000-character line:", every, run(longLine, every, letter));
        report("80-character lines (CR LF each):", every, run(lines, every, lineChunk));
    }
    isolatedReport();
    return 0;
}
