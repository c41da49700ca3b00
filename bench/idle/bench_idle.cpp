// CPU used while ports are open in polling mode with no traffic: the polling loop
// must sleep between events, not spin.
#include "frmtarvel.h"

#include "ptypair.h"
#include "testenvironment.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {
// User and system time of the whole process, all its threads together. 1.25 s of user and 0.5 s of
// system time give 1.75.
double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

constexpr int kMeasureTime = 10000; // milliseconds
}

int main(int argc, char *argv[])
{
    // Has to be set before QApplication is constructed, which is when the platform is chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : kMeasureTime / 1000;
    TestEnvironment env;
    PtyPair pty1;
    PtyPair pty2;
    env.mapPort(1, pty1.slavePath());
    env.mapPort(2, pty2.slavePath());
    env.setCaptureFolder(env.root() + QStringLiteral("/c"));

    frmTarvel window;
    window.Form_Load();
    window.MSComm2.setCommPort(2); // both ports start on number 1
    window.show();
    window.findChild<QRadioButton *>(QStringLiteral("optModeRXTX(1)"))->click();
    window.findChild<QRadioButton *>(QStringLiteral("optModeRXTX2(1)"))->click();
    auto *open1 = window.findChild<QPushButton *>(QStringLiteral("cmdOnOffPort"));
    auto *open2 = window.findChild<QPushButton *>(QStringLiteral("cmdOnOffPort2"));

    double cpuStart = 0;
    qint64 wallStart = 0;
    QElapsedTimer wall;
    // Runs inside the loops: open channel 2 inside channel 1's loop, then measure.
    QTimer::singleShot(0, &window, [&] {
        // Queued before the click on open2, because that click runs channel 2's loop and does not
        // return while the port is open. It therefore fires inside that loop, with both channels
        // open.
        QTimer::singleShot(0, &window, [&] {
            wall.start();
            wallStart = wall.elapsed();
            cpuStart = cpuSeconds();
            QTimer::singleShot(seconds * 1000, &window, [&] {
                const double cpu = cpuSeconds() - cpuStart;
                const double elapsed = double(wall.elapsed() - wallStart) / 1000.0;
                // CPU time over wall time: 0.03 s in 10 s is 0.30%.
                std::printf("idle, both channels open in polling mode: %.3f CPU s in %.2f s = %.2f%% of a core "
                            "(target at most 0.5%%)\n", cpu, elapsed, 100.0 * cpu / elapsed);
                std::fflush(stdout);
                // Closing the window ends both polling loops, so the two clicks return and main
                // can finish.
                window.close();
            });
        });
        open2->click();
    });
    // Blocks until the window is closed, which keeps the locals the timers refer to alive through
    // the measurement.
    open1->click();
    return 0;
}
