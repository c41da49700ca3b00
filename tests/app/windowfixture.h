#pragma once

#include "channelhandle.h"
#include "frmtarvel.h"
#include "linkstate.h"
#include "windowdriver.h"

#include "ptypair.h"
#include "testenvironment.h"

#include <QLineEdit>
#include <QTest>

#include <memory>

// A fresh store and capture folder, two pseudo-terminals behind Com1 and Com2, and
// the real window on them, loaded, ticked once (so the day file exists) and shown.
class WindowFixture
{
public:
    // Call from init(); false when the pseudo-terminals could not be made.
    bool setUp()
    {
        env = std::make_unique<TestEnvironment>();
        env->setCaptureFolder(env->root() + QStringLiteral("/c"));
        pty1 = std::make_unique<PtyPair>();
        pty2 = std::make_unique<PtyPair>();
        if (!env->isValid() || !pty1->isValid() || !pty2->isValid())
            return false;
        env->mapPort(1, pty1->slavePath());
        env->mapPort(2, pty2->slavePath());
        return true;
    }

    // Call from cleanup().
    void tearDown()
    {
        closeWindow();
        pty1.reset();
        pty2.reset();
        env.reset();
    }

    frmTarvel &newWindow(DayClock::Source clock = DayClock::systemClock())
    {
        window = std::make_unique<frmTarvel>(std::move(clock));
        window->Form_Load();
        // Both ports start on number 1; give channel 2 the second pty.
        window->MSComm2.setCommPort(2);
        window->clockTick();
        window->show();
        driver = std::make_unique<WindowDriver>(*window);
        return *window;
    }

    void closeWindow()
    {
        if (window) {
            window->linkState().StopPolling = true;
            window->close();
        }
        driver.reset();
        window.reset();
    }

    template<typename T>
    T *find(const char *name) const
    {
        return window->findChild<T *>(QString::fromLatin1(name));
    }

    // Channel 1 or 2 of the window.
    ChannelHandle channel(int number) const { return ChannelHandle(*window, number); }
    QLineEdit *fileNameBox() const { return find<QLineEdit>("txtfilename"); }
    // The file the name box names now.
    QString dayFile() const { return window->captureLog().pathFor(fileNameBox()->text()); }

    std::unique_ptr<TestEnvironment> env;
    std::unique_ptr<PtyPair> pty1;
    std::unique_ptr<PtyPair> pty2;
    std::unique_ptr<frmTarvel> window;
    std::unique_ptr<WindowDriver> driver;
};
