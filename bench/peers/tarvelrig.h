#pragma once

#include "frmtarvel.h"
#include "ptypair.h"
#include "testenvironment.h"

#include <QString>

#include <functional>

// The real main window with channel 1 on a pseudo-terminal, a temporary store and
// capture folder, the day file created, shown on the current platform.
class TarvelRig
{
public:
    TarvelRig();

    frmTarvel &window() { return m_window; }
    PtyPair &pty() { return m_pty1; }
    QString dayFilePath();
    // Receive notifications channel 1 has handled; each captured chunk got a CR LF.
    qint64 receives() const { return m_receives; }

    // Clicks channel 1's open button; `inLoop` runs from inside the polling loop the
    // click enters. Returns once that loop has ended (see stop()).
    void openAndRun(std::function<void()> inLoop);
    // Ends every polling loop at its next pass.
    void stop() { m_window.linkState().StopPolling = true; }

private:
    TestEnvironment m_env;
    PtyPair m_pty1;
    PtyPair m_pty2;
    frmTarvel m_window;
    qint64 m_receives = 0;
};
