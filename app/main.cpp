#include "apptitle.h"
#include "backingstorechoice.h"
#include "commandline.h"
#include "frmtarvel.h"
#include "quitwhenshown.h"
#include "settingsstore.h"
#include "shutdownsignals.h"
#include "singlecopy.h"

#include <QApplication>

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
    QApplication app(argc, argv);
    QGuiApplication::setDesktopFileName(appDesktopId());
    ShutdownSignals stopSignals;
    SingleCopy copy(SettingsStore().fileName());
    if (!SingleCopy::claimOrSay(copy, &stopSignals))
        return 1;
    frmTarvel window;
    window.followShutdowns(stopSignals);
#ifdef Q_OS_WIN
    SessionEnd sessionEnd;
    window.followSessionEnd(sessionEnd);
#endif
    window.Form_Load();
    window.show();
    if (commandLine.quitWhenShown())
        QuitWhenShown::arm(window);
    return app.exec();
}
