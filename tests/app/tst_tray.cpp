// The tray icon on a desktop that has a tray: Xvfb with trayer, started before
// the application so that it comes up on the xcb platform there. Closing the
// window still ends the program with the icon in the tray.
#include "frmtarvel.h"
#include "trayicon.h"
#include "windowfixture.h"

#include <QApplication>
#include <QTimer>
#include <QSystemTrayIcon>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {
// An X server of its own on a free display, with a system tray on it.
class TrayDesktop
{
public:
    TrayDesktop()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        char xvfb[] = "Xvfb";
        char displayfd[] = "-displayfd";
        char three[] = "3";
        char screen[] = "-screen";
        char zero[] = "0";
        char size[] = "1024x768x24";
        char *xargs[] = { xvfb, displayfd, three, screen, zero, size, nullptr };
        const bool started = posix_spawnp(&m_server, "Xvfb", &actions, nullptr, xargs, environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string display;
        char c = 0;
        // Xvfb writes the display's number once it takes connections.
        while (started && read(fds[0], &c, 1) == 1 && c != '\n')
            display += c;
        close(fds[0]);
        if (display.empty())
            return;
        setenv("DISPLAY", (":" + display).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        char trayer[] = "trayer";
        char *targs[] = { trayer, nullptr };
        if (posix_spawnp(&m_tray, "trayer", nullptr, nullptr, targs, environ) != 0)
            return;
        m_valid = true;
    }
    ~TrayDesktop()
    {
        for (pid_t pid : { m_tray, m_server }) {
            if (pid > 0) {
                kill(pid, SIGTERM);
                waitpid(pid, nullptr, 0);
            }
        }
    }
    bool isValid() const { return m_valid; }

private:
    pid_t m_server = -1;
    pid_t m_tray = -1;
    bool m_valid = false;
};
}

class TestTray : public QObject
{
    Q_OBJECT

public:
    explicit TestTray(bool desktop) : m_desktop(desktop) {}

private Q_SLOTS:
    void init();
    void cleanup() { f.tearDown(); }
    void closingTheWindowEndsTheProgram();

private:
    bool m_desktop = false;
    WindowFixture f;
};

void TestTray::init()
{
    if (!m_desktop)
        QSKIP("Needs Xvfb and trayer (scripts/setup.sh installs them)");
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 10000);
    QVERIFY(f.setUp());
}

void TestTray::closingTheWindowEndsTheProgram()
{
    frmTarvel &w = f.newWindow();
    TrayIcon *tray = w.trayIcon();
    QVERIFY(tray);
    QVERIFY(tray->icon().isVisible());
    QCOMPARE(tray->icon().toolTip(), QStringLiteral("tarvel: Port closed"));
    // The program's own loop: closing the window ends it, or the watchdog does, with 1.
    constexpr int kWatchdog = 10000; // milliseconds
    QTimer::singleShot(0, &w, &QWidget::close);
    QTimer::singleShot(kWatchdog, qApp, [] { QCoreApplication::exit(1); });
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(!tray->icon().isVisible());
}

int main(int argc, char *argv[])
{
    // Before the application: it picks its platform when it is made.
    TrayDesktop desktop;
    const bool ready = desktop.isValid();
    if (!ready)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestTray test(ready);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_tray.moc"
