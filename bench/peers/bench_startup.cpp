// Start-up time: from process start until the main window is on screen.
//   bench_startup [--runs N]
// Each run forks and execs this program again with the monotonic time of the fork
// in TARVEL_BENCH_T0; the child does what tarvel's main does (QApplication, the
// window, Form_Load, show) and reports when the window was first exposed and when
// its first frame was painted and flushed. Store and capture folder point at a
// temporary folder through XDG_CONFIG_HOME / XDG_DATA_HOME, as a fresh user's would.
#include "backingstorechoice.h"
#include "figures.h"
#include "procstats.h"

#include "frmtarvel.h"

#include <QApplication>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
const char *const kT0 = "TARVEL_BENCH_T0";
constexpr int kGiveUp = 10000; // milliseconds

class FirstFrame : public QObject
{
public:
    explicit FirstFrame(std::int64_t t0) : m_t0(t0) {}
    QWidget *window = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && m_exposedNs == 0) {
            auto *w = qobject_cast<QWindow *>(watched);
            if (w && w->isExposed())
                m_exposedNs = ProcStats::nowNs();
        } else if (event->type() == QEvent::Paint && !m_painting && window) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == window) {
                m_painting = true;
                // Runs once this paint and the flush to the screen that follows it are done.
                QTimer::singleShot(0, this, [this] { report(); });
            }
        }
        return false;
    }

private:
    void report()
    {
        const std::int64_t now = ProcStats::nowNs();
        Figures::put("startup.exposed_ms", double(m_exposedNs - m_t0) / 1e6);
        Figures::put("startup.shown_ms", double(now - m_t0) / 1e6);
        QCoreApplication::exit(0);
    }

    std::int64_t m_t0 = 0;
    std::int64_t m_exposedNs = 0;
    bool m_painting = false;
};

int child(int argc, char *argv[], std::int64_t t0)
{
    BackingStoreChoice::apply(); // as the program does
    QApplication app(argc, argv);
    FirstFrame probe(t0);
    app.installEventFilter(&probe);
    frmTarvel window;
    probe.window = &window;
    window.Form_Load();
    window.show();
    QTimer::singleShot(kGiveUp, &app, [] {
        std::printf("the window was never painted\n");
        QCoreApplication::exit(1);
    });
    return app.exec();
}

// Runs one child; its figures or nothing.
bool runOnce(std::vector<double> &shown, std::vector<double> &exposed)
{
    int out[2];
    if (::pipe(out) != 0)
        return false;
    const std::int64_t t0 = ProcStats::nowNs();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::close(out[1]);
        ::setenv(kT0, std::to_string(t0).c_str(), 1);
        ::execl("/proc/self/exe", "bench_startup", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, std::size_t(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::size_t s = text.find("@startup.shown_ms ");
    const std::size_t e = text.find("@startup.exposed_ms ");
    if (s == std::string::npos || e == std::string::npos) {
        std::printf("a run failed: %s\n", text.c_str());
        return false;
    }
    shown.push_back(std::atof(text.c_str() + s + 18));
    exposed.push_back(std::atof(text.c_str() + e + 20));
    return true;
}
}

int main(int argc, char *argv[])
{
    if (const char *t0 = std::getenv(kT0))
        return child(argc, argv, std::atoll(t0));

    int runs = 20;
    for (int i = 1; i + 1 < argc; i += 2)
        if (!std::strcmp(argv[i], "--runs"))
            runs = std::atoi(argv[i + 1]);
    char folder[] = "/tmp/tarvel-startup-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    const std::string config = std::string(folder) + "/config";
    const std::string data = std::string(folder) + "/data";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);

    std::vector<double> shown;
    std::vector<double> exposed;
    for (int i = 0; i < runs; ++i)
        runOnce(shown, exposed);
    const std::string cleanup = std::string("rm -rf '") + folder + "'";
    if (std::system(cleanup.c_str()) != 0)
        std::printf("could not remove %s\n", folder);

    const char *platform = std::getenv("QT_QPA_PLATFORM");
    std::printf("start-up, %zu runs on the %s platform, fork until the first frame of the main window is painted: "
                "median %.1f ms, max %.1f ms (first expose: median %.1f ms)\n",
                shown.size(), platform && *platform ? platform : "default", Figures::quantile(shown, 0.5),
                Figures::quantile(shown, 1.0), Figures::quantile(exposed, 0.5));
    Figures::put("tarvel.startup_ms", Figures::quantile(shown, 0.5));
    Figures::put("tarvel.startup_max_ms", Figures::quantile(shown, 1.0));
    Figures::put("tarvel.startup_expose_ms", Figures::quantile(exposed, 0.5));
    return shown.size() == std::size_t(runs) ? 0 : 1;
}
