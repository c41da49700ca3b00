#include "apptitle.h"
#include "backingstorechoice.h"
#include "commandline.h"
#include "frmtarvel.h"
#include "quitwhenshown.h"
#include "settingsstore.h"
#include "shutdownsignals.h"
#include "singlecopy.h"

#include <QApplication>

#include <memory>

#ifdef TARVEL_DESKTOP_NOTIFICATIONS
#include "consoletext.h"
#include "sessionbusprobe.h"

namespace {
constexpr int kSessionBusProbeMs = 1500; // milliseconds the start may wait for the session bus
}
#endif

#ifdef Q_OS_WIN
#include "sessionend.h"
#include "windowsconsole.h"
#endif

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    WindowsConsole::attachToParent();
#endif
    CommandLine commandLine;
    if (const std::optional<int> status = commandLine.handle(argc, argv))
        return *status;
    BackingStoreChoice::apply();
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    // Qt's accessibility bridge, tray and theme would wait on a mute session bus without a bound.
    if (const QString why = SessionBusProbe::setAsideIfMute(kSessionBusProbeMs); !why.isEmpty())
        ConsoleText::say(stderr, why);
#endif
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(appDesktopId());
    // Docks match a window with its desktop entry (StartupWMClass) by WM_CLASS, which
    // X11's platform takes from the application name when it makes the first window
    // and keeps: made under the program's name, before the load handler gives the
    // application its title.
    QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
    std::unique_ptr<QuitWhenShown> quitWhenShown;
    if (commandLine.quitWhenShown())
        quitWhenShown = std::make_unique<QuitWhenShown>();
    ShutdownSignals stopSignals;
    SingleCopy copy(SettingsStore().fileName());
    if (!SingleCopy::claimOrSay(copy, &stopSignals))
        return 1;
    frmTarvel window;
    window.winId(); // its platform window, made now under the program's name
    QObject::connect(&copy, &SingleCopy::showRequested, &window, &frmTarvel::bringToFront);
    window.followShutdowns(stopSignals);
#ifdef Q_OS_WIN
    SessionEnd sessionEnd;
    window.followSessionEnd(sessionEnd);
#endif
    window.Form_Load();
    window.show();
    if (quitWhenShown)
        quitWhenShown->watch(window);
    return app.exec();
}
