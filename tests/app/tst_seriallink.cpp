// Both channels end to end through the real window, with pseudo-terminals behind
// the port numbers: opening and closing, both receive modes and the nested polling
// loops, port events with the status line and the error prompt, keyboard transmit.
#include "channelcontrol.h"
#include "frmtarvel.h"
#include "pollloop.h"
#include "terminalbox.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "testenvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {
// Compared for exact equality, so spaces and line ends count. Opening replaces what the box held
// before: the whole text becomes this banner followed by the line naming the mode.
const QString kBanner1 = QStringLiteral(
    "Velmora: Communication custom control ( MSComm ) \r\n"
    "MODE : Event-driven communications\r\n"
    "Com Port : 1\r\n"
    "Setting : 9600,n,8,1\r\n");
// Differs from the event-driven banner in the MODE line only, which follows the mode button chosen
// before the click that opens the port.
const QString kBannerPolling = QStringLiteral(
    "Velmora: Communication custom control ( MSComm ) \r\n"
    "MODE : Polling communications\r\n"
    "Com Port : 1\r\n"
    "Setting : 9600,n,8,1\r\n");
}

// The click that opens a channel runs a polling loop and returns only when that loop ends, so what
// a test does with an open port goes into the steps passed to clickAndRun. The scripts that pass
// true as the last argument are those whose own steps end the loop, by closing a channel or the
// window. Checks placed after clickAndRun see the state once the loops are over.
class TestSerialLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void firstOpenShowsBanner();
    void pollingSelectedBeforeOpening();
    void switchingModesWhileOpen();
    void closingRestoresIdleState();
    void portThatCannotOpen();
    void channel2OpenAndCloseEndsPolling();
    void channel2PollingHasAReader();
    void bannerShowsTwoDigitPort();
    void receiveShowsStatusAndTimerResets();
    void eventTexts_data();
    void eventTexts();
    void errorPromptOkAndCancel();
    void manyNotificationsWhilePromptOpen();
    void typingSendsWithAndWithoutEcho_data();
    void typingSendsWithAndWithoutEcho();
    void typingIntoClosedPortOnlyEdits();
    void closingWindowEndsLoops();
    void deviceHeldByOtherChannel_data();
    void deviceHeldByOtherChannel();
    void connectionLabelNamesDevice();
    void dialogKeepsPortOffHeldDevice();

private:
    frmTarvel &newWindow() { return f.newWindow(); }

    // Shared by all tests but set up and torn down around each one, and around each data row, so
    // ports, port map and window do not carry over.
    WindowFixture f;
};

void TestSerialLink::init()
{
    // When this fails, Qt Test does not run the test function, so the tests can use the fixture's
    // pointers without checking them.
    QVERIFY(f.setUp());
}

void TestSerialLink::cleanup()
{
    f.tearDown();
}

using W = WindowDriver;

void TestSerialLink::firstOpenShowsBanner()
{
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] {
        QVERIFY(w.MSComm1.PortOpen());
        // Equality, not endsWith: the mode line already in the box before the click must be gone,
        // leaving one mode line after the banner.
        QCOMPARE(f.channel(1).box()->text(), kBanner1 + QStringLiteral("Mode Event-driven\r\n"));
        QCOMPARE(f.channel(1).connection()->text(), QStringLiteral("OnCom:9600,n,8,1"));
        QCOMPARE(f.driver->find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OffCom"));
        // A threshold of 1 makes the control raise a receive event for each character that
        // arrives; polling sets it to 0, which turns receive events off.
        QCOMPARE(w.MSComm1.RThreshold(), 1);
        QVERIFY(w.channel1().PortIsOpen);
        // One loop runs for the one open click. A second channel opened from inside it makes the
        // depth 2.
        QCOMPARE(w.pollLoop().depth(), 1);
        QVERIFY(!w.linkState().StopPolling);
    }) });
}

void TestSerialLink::pollingSelectedBeforeOpening()
{
    frmTarvel &w = newWindow();
    f.driver->find<QRadioButton>("optModeRXTX(1)")->click();
    // The box names the mode as soon as the window is up, and choosing another mode appends a line
    // even though the port is closed.
    QCOMPARE(f.channel(1).box()->text(), QStringLiteral("Mode Event-driven\r\nMode Polling\r\n"));
    // Created before the port opens, so a notification raised during opening would be counted as
    // well.
    auto notifications = std::make_shared<QSignalSpy>(&w.MSComm1, &MSComm::OnComm);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            QCOMPARE(f.channel(1).box()->text(), kBannerPolling + QStringLiteral("Mode Polling\r\n"));
            QCOMPARE(w.MSComm1.RThreshold(), 0);
            QVERIFY(f.pty1->write("call 0042"));
        }),
        W::waitFor("polled data", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("call 0042")); }, [&] {
            // With the threshold at 0 the bytes must have come through the polling loop, since no
            // event was raised for them.
            QVERIFY(notifications->isEmpty());
            // Shown only: the status line and the capture are left alone.
            QCOMPARE(f.channel(1).status()->text(), QStringLiteral("Status :"));
        }),
    });
    // The day's capture file is named after the text in txtfilename. It has to exist, or the open
    // fails, and it has to be empty although "call 0042" was shown in the box.
    QFile dayFile(w.captureLog().folder() + QLatin1Char('/') + f.find<QLineEdit>("txtfilename")->text() + QStringLiteral(".txt"));
    QVERIFY(dayFile.open(QIODevice::ReadOnly));
    QCOMPARE(dayFile.readAll(), QByteArray());
}

void TestSerialLink::switchingModesWhileOpen()
{
    // Goes from events to polling and back on one open port, sending a byte in each mode to show
    // which path delivers it.
    frmTarvel &w = newWindow();
    QString opened;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            // Kept so that the next check proves the switch only appends its mode line and does
            // not write the banner again.
            opened = f.channel(1).box()->text();
            f.driver->find<QRadioButton>("optModeRXTX(1)")->click();
            QCOMPARE(w.MSComm1.RThreshold(), 0);
            QCOMPARE(f.channel(1).box()->text(), opened + QStringLiteral("Mode Polling\r\n"));
            QVERIFY(f.pty1->write("P"));
        }),
        W::waitFor("polled P", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("Mode Polling\r\nP")); }, [&] {
            f.driver->find<QRadioButton>("optModeRXTX(0)")->click();
            QCOMPARE(w.MSComm1.RThreshold(), 1);
            // The mode line follows the polled byte directly, because polled data gets no line
            // break of its own: "P" and "Mode Event-driven" run together.
            QVERIFY(f.channel(1).box()->text().endsWith(QStringLiteral("PMode Event-driven\r\n")));
        }),
        // The polling pass that saw the switch still reads once; write after it.
        W::act([&] { QVERIFY(f.pty1->write("E")); }),
        W::waitFor("received E", [&] { return f.channel(1).status()->text() == QStringLiteral("Status Com :  Receive "); }, [&] {
            // The wait was for the receive status, which polling leaves alone, so this byte came
            // in through the event path.
            QVERIFY(f.channel(1).box()->text().endsWith(QStringLiteral("Mode Event-driven\r\nE")));
        }),
    });
}

void TestSerialLink::closingRestoresIdleState()
{
    frmTarvel &w = newWindow();
    // A failing QVERIFY or QCOMPARE inside a step returns from that lambda only. The flag is set
    // after the last check of the step, so testing it at the end also shows that the step was
    // reached and ran through.
    bool closed = false;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("abc")); }),
        W::waitFor("abc", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("abc")); }, [&] {
            const QString before = f.channel(1).box()->text();
            // Closing must leave the receive threshold as it was, so the value is taken before the
            // click and compared after it.
            const int threshold = w.MSComm1.RThreshold();
            f.driver->click("cmdOnOffPort"); // nested: its loop returns at once
            QVERIFY(!w.MSComm1.PortOpen());
            QCOMPARE(f.driver->find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OnCom"));
            QCOMPARE(f.channel(1).connection()->text(), QStringLiteral("OffCom"));
            QCOMPARE(f.channel(1).status()->text(), QStringLiteral("Status Com : "));
            // Closing keeps the received text and appends a mode line; only opening clears the
            // box.
            QCOMPARE(f.channel(1).box()->text(), before + QStringLiteral("Mode Event-driven\r\n"));
            QCOMPARE(w.MSComm1.RThreshold(), threshold);
            // The flag is false while the loop runs, as the first test checks, and true after a
            // close. It is what a later reader of the link state sees as stopped.
            QVERIFY(w.linkState().StopPolling);
            closed = true;
        }),
    }, true);
    QVERIFY(closed);
    // The outer loop, started by the opening click, has ended too, not just the nested one.
    QCOMPARE(w.pollLoop().depth(), 0);
}

void TestSerialLink::portThatCannotOpen()
{
    // Port 1 now leads to a path that does not exist, so opening fails at the device.
    f.env->mapPort(1, f.env->root() + QStringLiteral("/no-such-device"));
    frmTarvel &w = newWindow();
    // The second attempt has to look exactly like the first: a failed open leaves no open flag, no
    // banner and no loop behind that would turn the next click into a close.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Starts as a value the test does not expect, so the NoIcon check below passes only if the
        // callback really saw the box.
        QMessageBox::Icon icon = QMessageBox::Warning;
        QString caption;
        // Has to exist before the click. The box is answered while the click is still being
        // handled, which is why the count is already 1 on the next line.
        MessageBoxDriver::Answerer answer(QMessageBox::Ok, [&](QMessageBox *b) {
            icon = b->icon();
            caption = b->windowTitle();
        });
        f.driver->click("cmdOnOffPort");
        QCOMPARE(answer.count(), 1);
        const QString text = answer.lastText();
        QCOMPARE(caption, QStringLiteral("Velmora : ติดต่อทาง Serial Port"));
        QVERIFY2(text.contains(QStringLiteral("no-such-device")), qPrintable(text));
        QCOMPARE(icon, QMessageBox::NoIcon);
        // After a failed open the caption is "&On Comport", not the "&OnCom" that a normal close
        // leaves.
        QCOMPARE(f.driver->find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&On Comport"));
        QCOMPARE(f.channel(1).connection()->text(), QStringLiteral("Commport Setting"));
        QVERIFY(!w.channel1().PortIsOpen);
        QCOMPARE(f.channel(1).box()->text(), QStringLiteral("Mode Event-driven\r\n"));
        QCOMPARE(w.pollLoop().depth(), 0);
    }
}

void TestSerialLink::channel2OpenAndCloseEndsPolling()
{
    // Channel 1 polls while channel 2 is opened and closed from inside its loop. Text in channel
    // 1's box grows from "1" to "12" to "123", and which loop is alive decides when each digit
    // appears.
    frmTarvel &w = newWindow();
    f.driver->find<QRadioButton>("optModeRXTX(1)")->click();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("1")); }),
        W::waitFor("1 polled", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("1")); }, [&] {
            f.driver->clickAndRun("cmdOnOffPort2", {
                W::act([&] {
                    // Channel 1's click is still on the stack with its loop, and channel 2's click
                    // has started a second loop inside it.
                    QCOMPARE(w.pollLoop().depth(), 2);
                    QCOMPARE(f.channel(2).connection()->text(), QStringLiteral("OnCom:9600,n,8,1"));
                    QVERIFY(f.pty1->write("2"));
                }),
                // The inner loop goes on polling channel 1.
                W::waitFor("2 polled by the inner loop", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("12")); },
                           [&] { f.driver->click("cmdOnOffPort2"); }),
            }, true);
        }),
    }, true);
    // The close ended every loop: channel 1 stays open and polling, but nothing reads it.
    QCOMPARE(w.pollLoop().depth(), 0);
    QVERIFY(w.MSComm1.PortOpen());
    QVERIFY(w.channel1().PortIsOpen);
    // Ends in "12". The "3" written next must leave this text unchanged until a loop runs again.
    const QString shown = f.channel(1).box()->text();
    QVERIFY(f.pty1->write("3"));
    // The port took it in and holds it, and nothing showed it (the byte can be
    // slow to get through on a loaded machine, so this waits longer than usual).
    QTRY_COMPARE_WITH_TIMEOUT(w.MSComm1.InBufferCount(), 1, 20000);
    // The byte sits in the input buffer, counted but unread, because with a threshold of 0 no
    // event fetches it either.
    QCOMPARE(f.channel(1).box()->text(), shown);
    // Opening a channel again starts a loop that reads it.
    f.driver->clickAndRun("cmdOnOffPort2", {
        W::waitFor("3 polled again", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("123")); }),
    });
}

void TestSerialLink::channel2PollingHasAReader()
{
    // The polling loop reads channel 2 as well, into channel 2's own box, and like channel 1
    // leaves the status line alone.
    frmTarvel &w = newWindow();
    f.driver->find<QRadioButton>("optModeRXTX2(1)")->click();
    QCOMPARE(f.channel(2).box()->text(), QStringLiteral("Mode Event-driven\r\nMode Polling\r\n"));
    f.driver->clickAndRun("cmdOnOffPort2", {
        W::act([&] {
            QCOMPARE(w.MSComm2.RThreshold(), 0);
            QVERIFY(f.pty2->write("PRINTER OK\r\n"));
        }),
        W::waitFor("printer output", [&] { return f.channel(2).box()->text().endsWith(QStringLiteral("PRINTER OK\r\n")); },
                   [&] { QCOMPARE(f.channel(2).status()->text(), QStringLiteral("Status :")); }),
    });
}

void TestSerialLink::bannerShowsTwoDigitPort()
{
    // The port number is only a key into the map, so 12 can lead to the same pseudo-terminal that
    // channel 2 uses in other tests.
    f.env->mapPort(12, f.pty2->slavePath());
    frmTarvel &w = newWindow();
    QVERIFY(w.MSComm2.setCommPort(12));
    QVERIFY(w.MSComm2.setSettings(QStringLiteral("19200,e,7,1.5")));
    f.driver->clickAndRun("cmdOnOffPort2", { W::act([&] {
        // Split at the line ends, the banner gives the title at index 0, the mode at 1, the port
        // at 2 and the setting at 3.
        const QStringList lines = f.channel(2).box()->text().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(2), QStringLiteral("Com Port : 12"));
        QCOMPARE(lines.value(3), QStringLiteral("Setting : 19200,e,7,1.5"));
        QCOMPARE(f.channel(2).connection()->text(), QStringLiteral("OnCom:19200,e,7,1.5"));
    }) });
}

void TestSerialLink::receiveShowsStatusAndTimerResets()
{
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort2", {
        W::act([&] { QVERIFY(f.pty2->write("A\r\nB")); }),
        W::waitFor("receive status", [&] { return f.channel(2).status()->text() == QStringLiteral("Status Com :  Receive "); }, [&] {
            QVERIFY(f.channel(2).box()->text().endsWith(QStringLiteral("Mode Event-driven\r\nA\r\nB")));
            // The event text carries its own spaces. "Status Com : " plus " Receive " gives the
            // two spaces in the string waited for above, so trimming either part breaks the match.
            QCOMPARE(w.linkState().EventText, QStringLiteral(" Receive "));
            QVERIFY(w.linkState().ErrorText.isEmpty());
        }),
        // Within a second the status timer puts the idle text back and ticks the clock.
        W::waitFor("status reset by the timer", [&] { return f.channel(2).status()->text() == QStringLiteral("Status Com : "); }, [&] {
            // fromString gives an invalid time for text not in this format, so the check covers
            // the clock's format without depending on the time of day.
            QVERIFY(QTime::fromString(f.channel(2).clock()->text(), QStringLiteral("HH:mm:ss")).isValid());
        }),
    });
}

void TestSerialLink::eventTexts_data()
{
    // Each row raises one code on both channels. Receiving is not listed here, as
    // receiveShowsStatusAndTimerResets covers it with real data.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isError");
    QTest::newRow("send") << 1 << " Send " << false;
    QTest::newRow("cts") << 3 << "Change in CTS Detected" << false;
    QTest::newRow("dsr") << 4 << "Change in DSR Detected" << false;
    QTest::newRow("cd") << 5 << "Change in CD Detected" << false;
    QTest::newRow("ring") << 6 << "The Phone is Ringing" << false;
    QTest::newRow("eof") << 7 << "End of File Detected" << false;
    QTest::newRow("reconnected") << int(MSComm::EvDeviceReconnected) << "Device Reconnected" << false;
    QTest::newRow("break") << 1001 << "Break Received" << true;
    QTest::newRow("cts timeout") << 1002 << "CTS Timeout" << true;
    QTest::newRow("dsr timeout") << 1003 << "DSR Timeout" << true;
    QTest::newRow("framing") << 1004 << "Framing Error" << true;
    // A gap between the listed error codes gets the fallback text and still counts as an error, as
    // do 0 and 4242 below: an unrecognised code prompts the user.
    QTest::newRow("1005") << 1005 << "Unknown error or event" << true;
    QTest::newRow("overrun") << 1006 << "Overrun Error" << true;
    QTest::newRow("cd timeout") << 1007 << "Carrier Detect Timeout" << true;
    QTest::newRow("rx overflow") << 1008 << "Receive Buffer Overflow" << true;
    QTest::newRow("parity") << 1009 << "Parity Error" << true;
    QTest::newRow("tx full") << 1010 << "Transmit Buffer Full" << true;
    QTest::newRow("dcb") << 1011 << "Error retrieving DCB" << true;
    QTest::newRow("zero") << 0 << "Unknown error or event" << true;
    QTest::newRow("unlisted") << 4242 << "Unknown error or event" << true;
}

void TestSerialLink::eventTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(bool, isError);
    frmTarvel &w = newWindow();
    // Both channels are tried in one window, so the second pass starts with the texts the first
    // one left in the shared link state.
    for (const bool channel2 : { false, true }) {
        MSComm &port = channel2 ? w.MSComm2 : w.MSComm1;
        QLabel *status = f.channel(channel2 ? 2 : 1).status();
        QString caption;
        QString statusWhilePrompted;
        bool okIsDefault = false;
        bool hasCancel = false;
        QMessageBox::Icon icon = QMessageBox::Warning;
        // A new answerer for each channel starts its count at zero. The callback copies what it
        // needs while the box is up, since the box is not available for checking after the answer.
        MessageBoxDriver::Answerer answer(QMessageBox::Ok, [&](QMessageBox *b) {
            caption = b->windowTitle();
            statusWhilePrompted = status->text();
            icon = b->icon();
            okIsDefault = b->defaultButton() == b->button(QMessageBox::Ok);
            hasCancel = b->button(QMessageBox::Cancel) != nullptr;
        });
        port.raiseEvent(code);
        QTRY_COMPARE(status->text(), QStringLiteral("Status Com : ") + text);
        QCOMPARE(isError ? w.linkState().ErrorText : w.linkState().EventText, text);
        // Event text and error text exclude each other: setting one clears the other. Code 1004
        // leaves "Framing Error" in ErrorText and EventText empty.
        QVERIFY((isError ? w.linkState().EventText : w.linkState().ErrorText).isEmpty());
        if (isError) {
            QTRY_COMPARE(answer.count(), 1);
            QCOMPARE(answer.lastText(), text);
            QCOMPARE(caption, QStringLiteral("Click Cancel to quit, OK to ignore."));
            // The status line already shows the error while the prompt is up.
            QCOMPARE(statusWhilePrompted, QStringLiteral("Status Com : ") + text);
            QCOMPARE(icon, QMessageBox::NoIcon);
            QVERIFY(okIsDefault);
            QVERIFY(hasCancel);
        } else {
            // Ordinary events only change the status line; a box here would stop the user at every
            // line change.
            QCOMPARE(answer.count(), 0);
        }
    }
}

void TestSerialLink::errorPromptOkAndCancel()
{
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            // Queued before the event is raised. The zero timer fires from whichever event loop
            // runs next, the prompt's own included, so the answer does not depend on the prompt
            // having returned.
            QTimer::singleShot(0, this, [] { QVERIFY(MessageBoxDriver::press(QMessageBox::Ok)); });
            w.MSComm1.raiseEvent(MSComm::ErFrame);
        }),
        W::waitFor("prompt answered OK", [] { return MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            QVERIFY(w.MSComm1.PortOpen());
            // OK ignores the error: the port stays open and the error text stays in the status
            // line.
            QCOMPARE(f.channel(1).status()->text(), QStringLiteral("Status Com : Framing Error"));
            QTimer::singleShot(0, this, [] { QVERIFY(MessageBoxDriver::press(QMessageBox::Cancel)); });
            w.MSComm1.raiseEvent(MSComm::ErBreak);
        }),
        W::waitFor("port closed by Cancel", [&] { return !w.MSComm1.PortOpen(); }, [&] {
            // Only the port closed: the window still shows the channel open.
            QVERIFY(w.channel1().PortIsOpen);
            // Since the window's flag still says open, the next click takes the closing branch,
            // though the port itself is already closed.
            QCOMPARE(f.driver->find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OffCom"));
            QCOMPARE(f.channel(1).connection()->text(), QStringLiteral("OnCom:9600,n,8,1"));
            // The status line says what the unchanged captions do not.
            QCOMPARE(f.channel(1).status()->text(),
                     QStringLiteral("Status Com : Port closed: the next click on OffCom resets the channel"));
            // Typing is ordinary editing now.
            QTest::keyClicks(f.channel(1).box(), QStringLiteral("z"));
            QVERIFY(f.channel(1).box()->text().contains(QLatin1Char('z')));
            // The letter went into the box but not to the port: nothing reaches the far end.
            QVERIFY(f.pty1->read(1, 100).isEmpty());
            // The next click takes the closing steps, the one after that opens again.
            f.driver->click("cmdOnOffPort");
            QCOMPARE(f.driver->find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OnCom"));
            QVERIFY(!w.channel1().PortIsOpen);
        }),
    }, true);
    // Opening works normally again, so the Cancel and the closing click left nothing behind.
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] { QVERIFY(w.MSComm1.PortOpen()); }) });
}

void TestSerialLink::manyNotificationsWhilePromptOpen()
{
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort2", {
        W::act([&] {
            // While the prompt is open, receives are handled inside its loop.
            QTimer::singleShot(0, this, [&] {
                // The writes start only once the box is up, so the bytes arrive while the prompt's
                // loop is running.
                QVERIFY(MessageBoxDriver::waitForBox());
                // The digits 0 to 9 are sent five times, one byte per write. A lost digit or two
                // swapped neighbours would break the run of 50 checked after the prompt has
                // closed.
                for (int i = 0; i < 50; ++i)
                    QVERIFY(f.pty2->write(QByteArray::number(i % 10)));
                QTRY_VERIFY(f.channel(2).box()->text().endsWith(QStringLiteral("9")));
                QVERIFY(MessageBoxDriver::press(QMessageBox::Ok));
            });
            w.MSComm2.raiseEvent(MSComm::ErOverrun);
        }),
        W::waitFor("prompt closed", [] { return MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            QVERIFY(f.channel(2).box()->text().endsWith(QStringLiteral("01234567890123456789012345678901234567890123456789")));
        }),
    });
}

void TestSerialLink::typingSendsWithAndWithoutEcho_data()
{
    QTest::addColumn<bool>("channel2");
    QTest::addColumn<bool>("echo");
    QTest::newRow("channel 1, echo off") << false << false;
    QTest::newRow("channel 1, echo on") << false << true;
    QTest::newRow("channel 2, echo off") << true << false;
    QTest::newRow("channel 2, echo on") << true << true;
}

void TestSerialLink::typingSendsWithAndWithoutEcho()
{
    QFETCH(bool, channel2);
    QFETCH(bool, echo);
    frmTarvel &w = newWindow();
    // Set before the port opens. The flag belongs to the program's shared settings and is not tied
    // to one channel.
    w.modTarvel().EchoOn = echo;
    const ChannelHandle channel = f.channel(channel2 ? 2 : 1);
    QPushButton *button = channel.onOff();
    TerminalBox *term = channel.box();
    // far is the other end of the channel typed into; other belongs to the second channel and must
    // stay silent.
    PtyPair &far = channel2 ? *f.pty2 : *f.pty1;
    PtyPair &other = channel2 ? *f.pty1 : *f.pty2;
    QLabel *status = channel.status();
    QString before;
    f.driver->clickAndRun(button, {
        W::act([&] {
            before = term->text();
            // A position inside the banner shows where typing lands: with echo the text goes in
            // here, without echo the cursor has to move away to the end.
            term->setCursorPosition(3);
            QTest::keyClicks(term, QStringLiteral("hi"));
            QTest::keyClick(term, Qt::Key_Backspace);
            QTest::keyClick(term, Qt::Key_Return);
            // Built by hand because the letter has no key code of its own here: it travels only in
            // the event's text.
            QKeyEvent thai(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("ก"));
            QApplication::sendEvent(term, &thai); // Thai ko kai: byte 0xA1 on the wire
            // Every key goes out as one byte, corrections included: h, i, backspace, carriage
            // return and the Thai letter make 5. Backspace does not take back the "i" already
            // sent.
            QCOMPARE(far.read(5), QByteArray("hi\b\r\xA1"));
            QVERIFY(other.read(1, 50).isEmpty());
            if (echo) {
                // The echo edits the box as the keys do: "hi" loses its "i", Return shows as CR LF
                // although only CR was sent, and the Thai letter follows. The rest of the old text
                // moves behind it.
                QCOMPARE(term->text(), before.left(3) + QStringLiteral("h\r\nก") + before.mid(3));
            } else {
                QCOMPARE(term->text(), before);
                // The box text is untouched, yet the cursor has gone from 3 to the end.
                QCOMPARE(term->cursorPosition(), before.size());
            }
        }),
        W::waitFor("send status", [&] { return status->text() == QStringLiteral("Status Com :  Send "); }),
    });
}

void TestSerialLink::typingIntoClosedPortOnlyEdits()
{
    newWindow();
    TerminalBox *term = f.channel(1).box();
    // Puts the cursor behind the mode line, so the typed text is appended to it.
    term->setCursorPosition(term->length());
    QTest::keyClicks(term, QStringLiteral("ab"));
    QTest::keyClick(term, Qt::Key_Backspace);
    QTest::keyClick(term, Qt::Key_Return);
    // "ab" less one character is "a", and Return adds CR LF: the same editing as with echo, but
    // with no port behind it.
    QCOMPARE(term->text(), QStringLiteral("Mode Event-driven\r\na\r\n"));
    QVERIFY(f.pty1->read(1, 50).isEmpty());
}

void TestSerialLink::closingWindowEndsLoops()
{
    frmTarvel &w = newWindow();
    // Channel 1 polls and channel 2 is in event mode, so the close has to end a loop of each click
    // and both kinds of port use.
    f.driver->find<QRadioButton>("optModeRXTX(1)")->click();
    bool closed = false;
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] {
        f.driver->clickAndRun("cmdOnOffPort2", { W::act([&] {
            QCOMPARE(w.pollLoop().depth(), 2);
            // Called from inside both loops. Each has to notice the close and return, or the
            // clickAndRun calls around it would not finish.
            w.close();
            closed = true;
        }) }, true);
    }) }, true);
    QVERIFY(closed);
    // The window object outlives its closing, so its loop depth and ports can still be read here.
    QCOMPARE(w.pollLoop().depth(), 0);
    QVERIFY(!w.MSComm1.PortOpen());
    QVERIFY(!w.MSComm2.PortOpen());
    QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
}

// The main function needs a QApplication, as the tests use widgets. The definitions below can
// follow it because the class already declares them.
QTEST_MAIN(TestSerialLink)
#include "tst_seriallink.moc"

void TestSerialLink::deviceHeldByOtherChannel_data()
{
    QTest::addColumn<bool>("firstIsChannel2"); // which channel holds the device
    QTest::addColumn<bool>("throughLink");     // the second channel names it through another number and a link
    QTest::newRow("channel 1 holds it, same number") << false << false;
    QTest::newRow("channel 2 holds it, same number") << true << false;
    QTest::newRow("channel 1 holds it, a link on another number") << false << true;
}

// Opening a channel on the device the other one holds says so, and neither port is disturbed.
void TestSerialLink::deviceHeldByOtherChannel()
{
    QFETCH(bool, firstIsChannel2);
    QFETCH(bool, throughLink);
    const QString link = f.env->root() + QStringLiteral("/by-id-link");
    QVERIFY(QFile::link(f.pty1->slavePath(), link));
    // Port 3 reaches the same pseudo-terminal as port 1, but by way of a symbolic link. Comparing
    // port numbers or the mapped paths would not show that they are one device.
    f.env->mapPort(3, link);
    frmTarvel &w = newWindow();
    MSComm &first = firstIsChannel2 ? w.MSComm2 : w.MSComm1;
    MSComm &second = firstIsChannel2 ? w.MSComm1 : w.MSComm2;
    QVERIFY(first.setCommPort(1));
    QVERIFY(second.setCommPort(throughLink ? 3 : 1));
    QPushButton *firstButton = f.channel(firstIsChannel2 ? 2 : 1).onOff();
    QPushButton *secondButton = f.channel(firstIsChannel2 ? 1 : 2).onOff();
    const QString holder = firstIsChannel2 ? QStringLiteral("Connect to Printer") : QStringLiteral("Connect to Phone System");
    // The link as the user set it, then the device it leads to.
    const QString device = QFileInfo(f.pty1->slavePath()).canonicalFilePath();
    // With a link this reads "Com3 (link -> device) is already open in ...", without one "Com1
    // (device) ...". The last arg call fills %2 and %3 in one pass, so a percent sign in a path is
    // not taken for a placeholder.
    const QString expected = QStringLiteral("Com%1 (%2) is already open in %3")
                                 .arg(throughLink ? 3 : 1)
                                 .arg(throughLink ? link + QStringLiteral(" -> ") + device : device, holder);
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    f.driver->clickAndRun(firstButton, {
        W::act([&] { QVERIFY(first.PortOpen()); }),
        W::act([&] { secondButton->click(); }),
        W::waitFor("the failure box", [&] { return answer.count() == 1; }, [&] {
            QCOMPARE(answer.lastText(), expected);
            QVERIFY(!second.PortOpen());
            // The refused open must not take the device away from its holder, which the data
            // written below then confirms from end to end.
            QVERIFY(first.PortOpen());
            QCOMPARE(secondButton->text(), QStringLiteral("&On Comport"));
            // The holder still receives.
            QVERIFY(f.pty1->write("still here\r"));
        }),
        W::waitFor("the holder's data", [&] {
            return f.channel(firstIsChannel2 ? 2 : 1).box()->text().contains(QStringLiteral("still here"));
        }),
    });
    // Counted again after the loops have ended: the failure is reported once, not repeated by
    // later polling or by the close.
    QCOMPARE(answer.count(), 1);
}

void TestSerialLink::connectionLabelNamesDevice()
{
    const QString adapter = f.env->root() + QStringLiteral("/usb-FTDI_FT232R-if00-port0");
    QVERIFY(QFile::link(f.pty1->slavePath(), adapter));
    f.env->mapPort(1, adapter);
    frmTarvel &w = newWindow();
    // The tooltip gives the path as it was mapped and does not follow the link, so an adapter
    // keeps its recognisable name.
    QCOMPARE(f.channel(1).connection()->toolTip(), QStringLiteral("Com1 = %1, 9600,n,8,1").arg(adapter));
    QCOMPARE(f.channel(2).connection()->toolTip(), QStringLiteral("Com2 = %1, 9600,n,8,1").arg(f.pty2->slavePath()));

    // The dialog changes channel 2's settings and number, and maps the number to a device.
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    f.driver->click("cmdSetProp2");
    // The click has already returned, so the dialog does not block and can be found as a child of
    // the window by its object name.
    QWidget *dialog = w.findChild<QWidget *>(QStringLiteral("frmProperties2"));
    QVERIFY(dialog);
    auto *speed = dialog->findChild<QComboBox *>(QStringLiteral("cboSpeed"));
    // findText gives -1 for an entry that is not in the list, which would leave nothing selected,
    // so the text has to match the list exactly.
    speed->setCurrentIndex(speed->findText(QStringLiteral("19200")));
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(answer.count(), 0);
    QCOMPARE(f.channel(2).connection()->toolTip(), QStringLiteral("Com2 = %1, 19200,n,8,1").arg(f.pty2->slavePath()));
    QCOMPARE(f.channel(1).connection()->toolTip(), QStringLiteral("Com1 = %1, 9600,n,8,1").arg(adapter));

    // Channel 2 moved to channel 1's number: both name the same device.
    QVERIFY(w.MSComm2.setCommPort(1));
    QCOMPARE(f.channel(2).connection()->toolTip(), QStringLiteral("Com1 = %1, 19200,n,8,1").arg(adapter));
}

// The settings dialog of an open channel does not move it onto the device the other
// channel holds: it says so, and the channel stays open on its own device.
void TestSerialLink::dialogKeepsPortOffHeldDevice()
{
    frmTarvel &w = newWindow();
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    const QString expected = QStringLiteral("Com1 (%1) is already open in Connect to Phone System")
                                 .arg(QFileInfo(f.pty1->slavePath()).canonicalFilePath());
    // Channel 2's click, inside channel 1's loop, runs the script.
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] { f.driver->clickAndRun("cmdOnOffPort2", {
        W::waitFor("both open", [&] { return w.MSComm1.PortOpen() && w.MSComm2.PortOpen(); }, [&] {
            f.driver->click("cmdSetProp2");
            QWidget *dialog = w.findChild<QWidget *>(QStringLiteral("frmProperties2"));
            QVERIFY(dialog);
            auto *port = dialog->findChild<QComboBox *>(QStringLiteral("cboPort"));
            // Channel 1 holds this port at the moment, so OK has to be refused.
            port->setCurrentIndex(port->findText(QStringLiteral("Com1")));
            dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
        }),
        W::waitFor("the failure box", [&] { return answer.count() == 1; }, [&] {
            QCOMPARE(answer.lastText(), expected);
            // A refusal from the dialog shows a warning icon, unlike the plain box for a port that
            // fails to open from the button.
            QCOMPARE(answer.boxes().constLast().icon, QMessageBox::Warning);
            QVERIFY(w.MSComm2.PortOpen());
            // The old number is back or was never left: a refused change must not leave the
            // channel closed or pointing at the other device.
            QCOMPARE(w.MSComm2.CommPort(), 2);
            QVERIFY(w.MSComm1.PortOpen());
            QVERIFY(f.pty2->write("printer still here\r"));
        }),
        W::waitFor("channel 2's data", [&] {
            return f.channel(2).box()->text().contains(QStringLiteral("printer still here"));
        }),
    }); }) });
}
