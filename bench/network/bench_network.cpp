// Channel 1 on the network, through the real window.
//   bench_network callers --records N [--interval MS] [--beside-silent]
//       one record per connection to a tcp-listen:// channel, each caller connecting,
//       sending and hanging up (back to back, or one every MS milliseconds): every
//       record must be in the day file, in order, once. --beside-silent: channel 2
//       meanwhile opens at start on a host that drops SYNs and keeps retrying.
//   bench_network silent [--seconds S]
//       channel 1 opens at start on tcp:// to a host that drops SYNs and keeps
//       retrying: the largest gap between two passes of the event loop.
//   bench_network sigterm --program PATH [--runs N]
//       the program itself on such a host, stopped with SIGTERM at points spread over
//       its connect and retry: the time from the signal until it has exited.
#include "figures.h"

#include "frmtarvel.h"
#include "mscomm.h"
#include "ser2netpeer.h"
#include "silenthost.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kGiveUp = 300000; // milliseconds for all records to be captured

QString option(const QStringList &args, const char *name, const QString &fallback)
{
    const qsizetype at = args.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
}

QByteArray record(int n)
{
    return QByteArray::number(100000 + n) + " 12/26 10:00 201 0812345678 00:01:10\n";
}

// One caller: connect, send the record, hang up. Retries a connect the listener's
// full queue dropped, as a phone system would.
bool call(quint16 port, const QByteArray &bytes)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(fd);
            continue;
        }
        const bool sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
        ::close(fd);
        return sent;
    }
    return false;
}

DayClock::Source fixedDayClock()
{
    const QDate day = QDate::currentDate();
    return [day] { return QDateTime(day, QTime::currentTime()); };
}

int callers(const QStringList &args)
{
    const int records = option(args, "--records", QStringLiteral("1000")).toInt();
    const int interval = option(args, "--interval", QStringLiteral("0")).toInt(); // milliseconds
    TestEnvironment env;
    const quint16 port = Ser2netPeer::freePort();
    env.mapPort(1, QStringLiteral("tcp-listen://127.0.0.1:%1").arg(port));
    env.setCaptureFolder(env.root() + QStringLiteral("/c"));
    SilentHost host;
    const bool besideSilent = args.contains(QLatin1String("--beside-silent"));
    if (besideSilent) {
        env.mapPort(2, QStringLiteral("tcp://127.0.0.1:%1").arg(host.port()));
        env.setValue(QStringLiteral("Channel2/CommPort"), QStringLiteral("2"));
        env.setValue(QStringLiteral("Channel2/OpenAtStart"), QStringLiteral("True"));
    }
    frmTarvel window(fixedDayClock());
    window.Form_Load();
    window.clockTick();
    window.show();
    const QString day = window.captureLog().pathFor(window.findChild<QLineEdit *>(QStringLiteral("txtfilename"))->text());

    QByteArray sent;
    for (int n = 0; n < records; ++n)
        sent += record(n);
    std::atomic<int> failedCalls { 0 };
    std::atomic<bool> fed { false };
    QElapsedTimer clock;
    std::thread feeder;
    QTimer watch;
    QTimer::singleShot(0, &window, [&] {
        clock.start();
        feeder = std::thread([&] {
            for (int n = 0; n < records; ++n) {
                if (!call(port, record(n)))
                    ++failedCalls;
                if (interval > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(interval));
            }
            fed = true;
        });
        watch.setInterval(50);
        QObject::connect(&watch, &QTimer::timeout, &window, [&] {
            const bool whole = fed && withoutRecordBreaks(fileBytes(day)).size() >= sent.size();
            if (whole || clock.elapsed() > kGiveUp)
                window.linkState().StopPolling = true;
        });
        watch.start();
    });
    window.findChild<QPushButton *>(QStringLiteral("cmdOnOffPort"))->click();
    watch.stop();
    if (feeder.joinable())
        feeder.join();
    const double seconds = double(clock.elapsed()) / 1000;
    const QByteArray captured = withoutRecordBreaks(fileBytes(day));
    int found = 0;
    int inOrder = 0;
    qsizetype at = 0;
    for (int n = 0; n < records; ++n) {
        const QByteArray r = record(n);
        if (captured.count(r) == 1)
            ++found;
        const qsizetype next = captured.indexOf(r, at);
        if (next == at) {
            ++inOrder;
            at = next + r.size();
        }
    }
    const bool exact = captured == sent;
    QString mode = interval > 0 ? QStringLiteral("one every %1 ms").arg(interval) : QStringLiteral("back to back");
    if (besideSilent)
        mode += QStringLiteral(", channel 2 retrying a host that drops SYNs");
    std::printf("%d one-record connections to tcp-listen://, %s, in %.2f s (%.0f a second)\n", records,
                qPrintable(mode), seconds, records / seconds);
    std::printf("captured once: %d, lost or repeated: %d, in order: %s, callers that could not connect: %d, "
                "refused by the listener: %lld\n",
                found, records - found, exact ? "yes, byte for byte" : "NO", int(failedCalls),
                static_cast<long long>(window.MSComm1.callers().refused));
    const QString key = interval > 0 ? QStringLiteral("net.paced") : QStringLiteral("net.burst");
    Figures::put(qPrintable(key + QStringLiteral("_records")), records);
    Figures::put(qPrintable(key + QStringLiteral("_lost")), records - found);
    Figures::put(qPrintable(key + QStringLiteral("_exact")), exact ? 1 : 0);
    Figures::put(qPrintable(key + QStringLiteral("_s")), seconds);
    return exact ? 0 : 1;
}

// A store whose channel 1 opens at start on a host that drops SYNs.
void onSilentHost(const TestEnvironment &env, const SilentHost &host)
{
    env.mapPort(1, QStringLiteral("tcp://127.0.0.1:%1").arg(host.port()));
    env.setValue(QStringLiteral("Channel1/CommPort"), QStringLiteral("1"));
    env.setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    env.setCaptureFolder(env.root() + QStringLiteral("/c"));
}

int silent(const QStringList &args)
{
    const int seconds = option(args, "--seconds", QStringLiteral("30")).toInt();
    TestEnvironment env;
    SilentHost host;
    if (!host.isValid()) {
        std::printf("cannot make a host that drops SYNs\n");
        return 1;
    }
    onSilentHost(env, host);
    frmTarvel window(fixedDayClock());
    window.Form_Load();
    window.show();
    int attempts = 0;
    QObject::connect(&window.MSComm1, &MSComm::openFinished, &window, [&] { ++attempts; });
    std::vector<double> gaps;
    std::vector<std::pair<double, double>> worst; // gap and when it ended, in ms
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    // A millisecond timer runs at the first pass of the event loop after each
    // millisecond, wherever the loop runs: the time between two of its runs is the
    // longest the window could have waited for the loop, give or take that millisecond.
    // (A timer of no interval would measure the same but keep a core busy, and a busy
    // process is the first to lose its core on a loaded machine.)
    QTimer pass;
    pass.setTimerType(Qt::PreciseTimer);
    pass.setInterval(1);
    bool measuring = false; // from the first connect on: the start-up's paint is not a retry
    QObject::connect(&pass, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (!measuring) {
            measuring = window.MSComm1.opening();
            last = now;
            clock.restart();
            last = 0;
            return;
        }
        gaps.push_back(double(now - last) / 1e6);
        if (gaps.back() > 5)
            worst.emplace_back(gaps.back(), double(now) / 1e6);
        last = now;
        if (now > qint64(seconds) * 1000000000)
            QCoreApplication::exit(0);
    });
    pass.start();
    QCoreApplication::exec();
    pass.stop();
    window.close();
    const double largest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf("%d s of open at start against a host that drops SYNs: %d connects timed out and were retried;\n"
                "1 ms probe runs: %zu, largest gap between two %.2f ms, p99.99 %.3f ms\n",
                seconds, attempts, gaps.size(), largest, Figures::quantile(gaps, 0.9999));
    std::sort(worst.begin(), worst.end(), std::greater<>());
    for (std::size_t i = 0; i < worst.size() && i < 5; ++i)
        std::printf("  gap of %.1f ms ending %.0f ms after the first connect began\n", worst[i].first, worst[i].second);
    Figures::put("net.silent_gap_ms", largest);
    Figures::put("net.silent_attempts", attempts);
    return 0;
}

int sigterm(const QStringList &args)
{
    const QString program = option(args, "--program", QString());
    const int runs = option(args, "--runs", QStringLiteral("8")).toInt();
    if (program.isEmpty()) {
        std::printf("--program PATH is needed\n");
        return 1;
    }
    std::vector<double> exits;
    int unclean = 0;
    for (int run = 0; run < runs; ++run) {
        TestEnvironment env;
        SilentHost host;
        if (!host.isValid())
            return 1;
        onSilentHost(env, host);
        QProcess tarvel;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tarvel.setProcessEnvironment(e);
        tarvel.start(program, {});
        if (!tarvel.waitForStarted())
            return 1;
        // Spread over the first connect (5 s) and the retry after it.
        const int after = 700 + run * 7000 / std::max(1, runs); // milliseconds
        std::this_thread::sleep_for(std::chrono::milliseconds(after));
        QElapsedTimer clock;
        clock.start();
        ::kill(pid_t(tarvel.processId()), SIGTERM);
        if (!tarvel.waitForFinished(10000)) {
            tarvel.kill();
            tarvel.waitForFinished();
            ++unclean;
            continue;
        }
        exits.push_back(double(clock.nsecsElapsed()) / 1e6);
        if (tarvel.exitStatus() != QProcess::NormalExit || tarvel.exitCode() != 0)
            ++unclean;
    }
    const double largest = exits.empty() ? 0 : *std::max_element(exits.begin(), exits.end());
    std::printf("SIGTERM while connecting to a host that drops SYNs, %d runs: exit after median %.1f ms, "
                "largest %.1f ms; runs without a clean exit 0: %d\n",
                runs, Figures::quantile(exits, 0.5), largest, unclean);
    Figures::put("net.sigterm_ms", largest);
    Figures::put("net.sigterm_unclean", unclean);
    return unclean == 0 ? 0 : 1;
}
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString mode = args.size() > 1 ? args.at(1) : QString();
    if (mode == QLatin1String("callers"))
        return callers(args);
    if (mode == QLatin1String("silent"))
        return silent(args);
    if (mode == QLatin1String("sigterm"))
        return sigterm(args);
    std::printf("usage: bench_network callers --records N [--interval MS] | silent [--seconds S] | "
                "sigterm --program PATH [--runs N]\n");
    return 2;
}
