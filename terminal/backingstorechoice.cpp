#include "backingstorechoice.h"

#include <QByteArray>

namespace BackingStoreChoice {

void apply()
{
    // Qt turns shared memory off for any value, so "0" is taken as asking for it back.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", QByteArray("1"));
    else if (qgetenv("QT_XCB_NO_MITSHM") == "0")
        qunsetenv("QT_XCB_NO_MITSHM");
}

}
