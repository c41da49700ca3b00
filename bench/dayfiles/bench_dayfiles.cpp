// The past days' window at scale. `search`: a gigabyte of generated day files,
// searched from a warm cache for a Thai name, a number, a Latin name and three Thai
// bytes, with
// the window thread's timer lateness while the search runs (what capture would
// feel). `open`: a 50 MB day file opened in the window until its first screen is
// painted. Prints sentences and "@key value" figures for scripts/bench.sh.
#include "codepage.h"
#include "dayfileview.h"
#include "daysearch.h"
#include "frmdayfiles.h"
#include "terminalbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
// Decimal megabytes, so the MB and MB/s figures count 1,000,000 bytes rather than 1,048,576.
constexpr qint64 kMegabyte = 1000 * 1000; // bytes
constexpr int kTimerProbe = 5;            // milliseconds between the window thread's probe ticks

// records() picks from this table with random.bounded(6), so that bound must change together with
// the number of names.
const char16_t *const kNames[] = { u"สมชาย ใจดี", u"มาลี ศรีสุข", u"Anan Wongsa", u"ประยุทธ์ ทองคำ", u"Somsak K.",
                                   u"วิไลวรรณ แก้วมณี" };

// The record the searches look for, one in about every 2 MB of the others.
const char16_t kSought[] = u"12/03 14:02:51 201 0899123456 วิชัย สายสุด Kittisak 00:03:10";
constexpr qint64 kSoughtEvery = 2 * kMegabyte; // bytes

// Call records as a phone system prints them, each followed by the capture's CR LF.
QByteArray records(QRandomGenerator &random, qint64 bytes, int day)
{
    // Whole records are added until `bytes` is reached, so the result ends a little past it. The
    // 200 spare bytes leave room for the last pass, which can add the sought record as well as an
    // ordinary one.
    QByteArray out;
    out.reserve(bytes + 200);
    const QByteArray sought = CodePage::fromUnicode(QString::fromUtf16(kSought)) + "\r\n\r\n";
    // The first sought record comes at 1 MB and the next ones 2 MB apart, so a 20 MB file gets
    // ten, at about 1, 3 and so on up to 19 MB. Stepping from the previous goal, not from the size
    // reached, keeps the overshoot from adding up.
    qint64 nextSought = kSoughtEvery / 2;
    while (out.size() < bytes) {
        if (out.size() >= nextSought) {
            out += sought;
            nextSought += kSoughtEvery;
        }
        // A second of the day, split up below: 50571 becomes 14:02:51.
        const int seconds = random.bounded(86400);
        const QByteArray name = CodePage::fromUnicode(QString::fromUtf16(kNames[random.bounded(6)]));
        // Upper bounds are exclusive: extensions run from 200 to 299, and the nine random digits
        // after the 0 make a ten-digit number. Only this ASCII part goes through toLatin1(); the
        // name is already in the code page and is joined as bytes. Up to 29 trailing spaces vary
        // the record length.
        out += QStringLiteral("12/%1 %2:%3:%4 %5 0%6 ")
                   .arg(day, 2, 10, QLatin1Char('0'))
                   .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                   .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                   .arg(seconds % 60, 2, 10, QLatin1Char('0'))
                   .arg(random.bounded(200, 300))
                   .arg(random.bounded(100000000, 999999999))
                   .toLatin1()
            + name + " 00:0" + QByteArray::number(random.bounded(10)) + ":12 " + QByteArray(random.bounded(0, 30), ' ')
            + "\r\n\r\n";
    }
    return out;
}

// The window thread's timer, as capture's notifications would see it: how late its
// ticks come.
class TimerProbe
{
public:
    // `context` ends the connection when it is destroyed and decides the thread in which the ticks
    // are handled.
    explicit TimerProbe(QObject *context)
    {
        m_ticks.setTimerType(Qt::PreciseTimer);
        m_ticks.setInterval(kTimerProbe);
        QObject::connect(&m_ticks, &QTimer::timeout, context, [this] {
            // Nanoseconds to microseconds, less the interval: a tick 7.3 ms after the last one is
            // 7300 - 5000 = 2300 microseconds late. An early tick gives a negative value, which
            // the maximum drops.
            m_worstLate = std::max(m_worstLate, m_since.nsecsElapsed() / 1000 - kTimerProbe * 1000);
            // Each tick is measured from the one before, so one long delay is not counted again in
            // the ticks that follow.
            m_since.restart();
        });
    }
    void start()
    {
        // The clock has to run before the first tick reads it.
        m_since.start();
        m_ticks.start();
    }
    double worstLateMs() const { return m_worstLate / 1000.0; }

private:
    QTimer m_ticks;
    QElapsedTimer m_since;
    qint64 m_worstLate = 0; // microseconds
};

// Writes the bytes as they are, with no text mode to alter the CR LF, and replaces a file already
// there. False if the file does not open or takes fewer bytes.
bool writeDay(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The argument after the first `name`, or `otherwise` when the name is absent or stands last with
// no value after it.
QString arg(const QStringList &args, const QString &name, const QString &otherwise)
{
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : otherwise;
}

int search(const QStringList &args)
{
    const qint64 total = arg(args, QStringLiteral("--megabytes"), QStringLiteral("1000")).toLongLong() * kMegabyte;
    const qint64 perFile = 20 * kMegabyte;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // A fixed seed repeats the same random sequence, so runs of the benchmark can be compared.
    QRandomGenerator random(26);
    QStringList files;
    for (qint64 made = 0; made < total; made += perFile) {
        const int index = int(made / perFile);
        // Month, day and year, two digits each. With 28 days to a month every date exists, and 336
        // files (12 x 28) make a year: index 30 gives 020320.txt, index 336 gives 010121.txt.
        const QString path = dir.filePath(QStringLiteral("%1%2%3.txt")
                                              .arg(index / 28 % 12 + 1, 2, 10, QLatin1Char('0'))
                                              .arg(index % 28 + 1, 2, 10, QLatin1Char('0'))
                                              .arg(20 + index / 336, 2, 10, QLatin1Char('0')));
        // The last file takes what is left: 50 MB is made as 20, 20 and 10.
        if (!writeDay(path, records(random, std::min(perFile, total - made), index % 28 + 1)))
            return 1;
        files.append(path);
    }
    // Sizes are read back because records() overshoots; the speeds below divide this sum.
    qint64 bytes = 0;
    for (const QString &path : std::as_const(files))
        bytes += QFileInfo(path).size();
    std::printf("%lld MB of day files in %lld files\n", bytes / kMegabyte, qlonglong(files.size()));

    struct Query
    {
        // Becomes part of the printed figure names, so changing it renames the figures.
        const char *key;
        QString text;
        ByteFinder::Case matching;
    };
    // Each text occurs in kSought. The Latin one is in lower case there as "Kittisak" is not, so
    // it depends on case being ignored.
    const Query queries[] = {
        { "thai", QStringLiteral("สายสุด"), ByteFinder::Case::Ignore },
        { "number", QStringLiteral("0899123456"), ByteFinder::Case::Match },
        { "latin", QStringLiteral("kittisak"), ByteFinder::Case::Ignore },
        { "short", QStringLiteral("วิช"), ByteFinder::Case::Match }, // three bytes: the shortest skips
    };
    // The same timer with no search running, for comparison.
    {
        QEventLoop idle;
        TimerProbe probe(&idle);
        QTimer::singleShot(1000, &idle, &QEventLoop::quit);
        probe.start();
        idle.exec();
        std::printf("no search running: the window thread's timer at most %.2f ms late over a second\n",
                    probe.worstLateMs());
        std::printf("@dayfiles.idle_late_ms %.2f\n", probe.worstLateMs());
    }
    DaySearch daySearch;
    double slowest = 0;
    double worstLateMs = 0;
    // The first run only warms the cache.
    for (int run = 0; run < 1 + int(std::size(queries)); ++run) {
        // Runs 0 and 1 both take the first query, once to warm the cache and once to be measured.
        const Query &query = queries[std::max(0, run - 1)];
        QEventLoop loop;
        int reports = 0;
        qint64 lastReport = 0;
        QObject::connect(&daySearch, &DaySearch::progressed, &loop, [&](qint64 searched, qint64) {
            ++reports;
            lastReport = searched;
        });
        int hits = 0;
        QObject::connect(&daySearch, &DaySearch::found, &loop,
                         [&](const QList<DaySearch::Hit> &batch) { hits += int(batch.size()); });
        DaySearch::End end = DaySearch::End::Done;
        QObject::connect(&daySearch, &DaySearch::finished, &loop, [&](DaySearch::End how) {
            end = how;
            loop.quit();
        });
        TimerProbe probe(&loop);
        QElapsedTimer clock;
        // Started before the search, so the time covers its start-up and the delivery of
        // `finished` to this loop.
        clock.start();
        if (!daySearch.start(files, CodePage::fromUnicode(query.text), query.matching))
            return 1;
        // From when the search runs on its own thread.
        probe.start();
        loop.exec();
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (run == 0)
            continue;
        const double mbs = bytes / double(kMegabyte) / seconds;
        // Zero means no speed yet; without that case the minimum would stay at zero.
        slowest = slowest == 0 ? mbs : std::min(slowest, mbs);
        worstLateMs = std::max(worstLateMs, probe.worstLateMs());
        std::printf("%s (%s): %.3f s, %.0f MB/s, %d lines found, %d progress reports, the last at %lld MB%s; "
                    "the window thread's timer at most %.2f ms late\n",
                    query.text.toUtf8().constData(), query.key, seconds, mbs, hits, reports, lastReport / kMegabyte,
                    end == DaySearch::End::Done ? "" : " (did not run to its end)", probe.worstLateMs());
        std::printf("@dayfiles.search_%s_mbs %.1f\n@dayfiles.search_%s_late_ms %.2f\n", query.key, mbs, query.key,
                    probe.worstLateMs());
        // The handlers refer to locals of this pass, while daySearch lives on into the next. Run 0
        // leaves by `continue` and relies on the loop's destruction to end its connections.
        QObject::disconnect(&daySearch, nullptr, &loop, nullptr);
    }
    std::printf("@dayfiles.search_mb %lld\n@dayfiles.search_slowest_mbs %.1f\n@dayfiles.search_late_ms %.2f\n",
                bytes / kMegabyte, slowest, worstLateMs);
    return 0;
}

int open(const QStringList &args)
{
    const qint64 size = arg(args, QStringLiteral("--megabytes"), QStringLiteral("50")).toLongLong() * kMegabyte;
    const int runs = arg(args, QStringLiteral("--runs"), QStringLiteral("9")).toInt();
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    QRandomGenerator random(50);
    // Two files taken in turns, so that each open reads its file anew.
    const QStringList paths{ dir.filePath(QStringLiteral("122526.txt")), dir.filePath(QStringLiteral("122626.txt")) };
    for (const QString &path : paths) {
        if (!writeDay(path, records(random, size, 26)))
            return 1;
    }
    TerminalBox look;
    FrmDayFiles window(dir.path(), look);
    window.resize(980, 640);
    // The window must be visible, since repaint() does nothing on a hidden widget.
    window.show();
    auto *view = window.findChild<DayFileView *>(QStringLiteral("dayView"));
    std::vector<double> times;
    for (int run = 0; run < runs + 1; ++run) {
        // Deals with events left by the previous open, so that they do not fall into the timed
        // part.
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        window.openFile(paths.at(run % 2));
        // Paints before it returns, where update() would leave the paint to the event loop, after
        // the clock is read.
        view->viewport()->repaint();
        const double ms = clock.nsecsElapsed() / 1e6;
        if (run > 0) // the first warms the cache
            times.push_back(ms);
    }
    std::sort(times.begin(), times.end());
    // The middle of the sorted times: index 4 of nine, the upper of the two middle ones for an
    // even count. It needs at least one measured run, as at() throws on an empty vector.
    const double median = times.at(times.size() / 2);
    std::printf("%lld MB day file (%lld lines) to its first screen: median %.1f ms, worst %.1f ms of %d opens\n",
                size / kMegabyte, qlonglong(view->reader()->lines().lineCount()), median, times.back(), runs);
    std::printf("@dayfiles.open_ms %.1f\n@dayfiles.open_worst_ms %.1f\n@dayfiles.open_mb %lld\n", median,
                times.back(), size / kMegabyte);
    return 0;
}
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Read after QApplication has taken out the options it handles itself, such as -platform.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args.at(1) == QLatin1String("search"))
        return search(args);
    if (args.size() > 1 && args.at(1) == QLatin1String("open"))
        return open(args);
    std::fprintf(stderr, "usage: bench_dayfiles search [--megabytes N] | open [--megabytes N] [--runs N]\n");
    return 2;
}
