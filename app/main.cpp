#include "frmtarvel.h"
#include "settingsstore.h"
#include "shutdownsignals.h"
#include "singlecopy.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    ShutdownSignals stopSignals;
    SingleCopy copy(SettingsStore().fileName());
    if (!SingleCopy::claimOrSay(copy, &stopSignals))
        return 1;
    frmTarvel window;
    window.followShutdowns(stopSignals);
    window.Form_Load();
    window.show();
    return app.exec();
}
