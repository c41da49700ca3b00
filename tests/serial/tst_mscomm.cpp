/*
 * Drives MSComm through its public calls, mostly with a real pseudo-terminal as the device. The
 * test plays the far end: it writes, reads or hangs up, while a PortRecorder notes the codes and
 * the bytes the port hands over. Bytes and hang-ups reach the port through the event loop, so
 * their effects are awaited with the QTRY macros or qWaitFor, which keep that loop running. What a
 * pseudo-terminal cannot produce, modem line changes and receive errors, comes from a FedLines set
 * in through setLineSourceFactory before the port opens, and setDeviceResolver points a port
 * number at another path.
 */
#include "fedlinesource.h"
#include "mscomm.h"
#include "portrecorder.h"
#include "ptypair.h"
#include "testenvironment.h"

#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

namespace {
// A port behind a real pseudo-terminal, recording every notification.
struct HasPty
{
    PtyPair pty;
};
// The pty sits in a base class listed first because bases are built in that order: PortRecorder
// needs the slave path in its constructor, and a plain member of Line would not exist yet.
// Destruction runs the other way round, so the port goes before its pty.
struct Line : HasPty, PortRecorder
{
    Line()
        : PortRecorder(pty.slavePath())
    {
    }
};
}

class TestMSComm : public QObject
{
    Q_OBJECT

private:
    // Built in initTestCase, which QTest calls before the first test, and kept until the test
    // object goes away.
    std::unique_ptr<TestEnvironment> m_env;

private Q_SLOTS:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        // If this fails, QTest runs none of the tests below.
        QVERIFY(m_env->isValid());
    }

    void startsWithTheSharedDefaults()
    {
        MSComm port;
        QCOMPARE(port.CommPort(), 1);
        QCOMPARE(port.Settings(), QStringLiteral("9600,n,8,1"));
        QCOMPARE(port.Handshaking(), 0);
        QCOMPARE(port.RThreshold(), 0);
        QCOMPARE(port.InBufferSize(), 1024);
        QCOMPARE(port.OutBufferSize(), 512);
        QVERIFY(!port.PortOpen());
#ifdef Q_OS_WIN
        QCOMPARE(port.devicePath(), QStringLiteral("COM1"));
#else
        // Outside Windows the device numbers start at 0, so port n becomes ttyS(n-1): 1 gives
        // ttyS0 and 16 gives ttyS15. Only the path is asked for, so no such device has to exist.
        QCOMPARE(port.devicePath(), QStringLiteral("/dev/ttyS0"));
        QVERIFY(port.setCommPort(16));
        QCOMPARE(port.devicePath(), QStringLiteral("/dev/ttyS15"));
#endif
    }

    void openAndClose()
    {
        Line line;
        QVERIFY(line.pty.isValid());
        QVERIFY(line.port.setPortOpen(false)); // closing a closed port succeeds
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.PortOpen());
        QVERIFY(line.port.setPortOpen(true)); // already open
        QVERIFY(line.port.setPortOpen(false));
        QVERIFY(!line.port.PortOpen());
        QVERIFY(line.port.setPortOpen(false));
        // The same object has to open again after being closed twice; neither of the repeated
        // calls may leave it stuck.
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.PortOpen());
    }

    void portNumber_data()
    {
        QTest::addColumn<int>("number");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("1") << 1 << true;
        // The accepted range is 1 to 16 with both ends included; the rows 0 and 17 lie just
        // outside it.
        QTest::newRow("16") << 16 << true;
        QTest::newRow("0") << 0 << false;
        QTest::newRow("17") << 17 << false;
        QTest::newRow("negative") << -3 << false;
    }
    void portNumber()
    {
        QFETCH(int, number);
        QFETCH(bool, accepted);
        MSComm port;
        // 5 is neither the default nor a number from the table, so a refused number that reset the
        // port to 1 would show up below.
        QVERIFY(port.setCommPort(5));
        QSignalSpy errors(&port, &MSComm::errorOccurred);
        QCOMPARE(port.setCommPort(number), accepted);
        QCOMPARE(port.CommPort(), accepted ? number : 5);
        // A refusal emits errorOccurred exactly once, a success not at all.
        QCOMPARE(errors.size(), accepted ? 0 : 1);
        if (!accepted)
            QVERIFY(port.errorString().contains(QStringLiteral("port number")));
    }

    void portNumberCannotChangeWhileOpen()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        // 2 is a good number, so it is the open port alone that makes this fail; the same call
        // succeeds after closing.
        QVERIFY(!line.port.setCommPort(2));
        QCOMPARE(line.port.errorString(),
                 QStringLiteral("The port number cannot be changed while the port is open"));
        QCOMPARE(line.port.CommPort(), 1);
        QVERIFY(line.port.PortOpen());
        QVERIFY(line.port.setPortOpen(false));
        QVERIFY(line.port.setCommPort(2));
    }

    void settings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // The column has two meanings. In a valid row it is the text Settings must give back; in
        // an invalid one it is a word the error text must contain, which shows that the right
        // field was blamed.
        QTest::addColumn<QString>("readBackOrField");
        QTest::newRow("default") << "9600,n,8,1" << true << "9600,n,8,1";
        // The parity letter is read back in lower case, while the rest of the string stays as
        // given.
        QTest::newRow("upper-case parity") << "19200,E,7,2" << true << "19200,e,7,2";
        QTest::newRow("mark") << "300,M,5,1.5" << true << "300,m,5,1.5";
        QTest::newRow("space odd") << "115200,s,6,1" << true << "115200,s,6,1";
        // The closed port checks each field by itself, not whether a device can do the
        // combination; that is found out when it opens.
        QTest::newRow("odd 4 bits") << "110,o,4,2" << true << "110,o,4,2";
        QTest::newRow("unusual speed") << "12345,n,8,1" << true << "12345,n,8,1";
        QTest::newRow("three fields") << "9600,n,8" << false << "four fields";
        QTest::newRow("five fields") << "9600,n,8,1,1" << false << "four fields";
        QTest::newRow("empty") << "" << false << "four fields";
        // Blanks are refused, not trimmed: without the blank this would be the default string.
        QTest::newRow("blank after comma") << "9600, n,8,1" << false << "blanks";
        QTest::newRow("trailing blank") << "9600,n,8,1 " << false << "blanks";
        QTest::newRow("zero speed") << "0,n,8,1" << false << "speed";
        QTest::newRow("negative speed") << "-9600,n,8,1" << false << "speed";
        QTest::newRow("fractional speed") << "9600.5,n,8,1" << false << "speed";
        // The number does not fit in 32 bits; it has to be refused as a bad speed and not wrap
        // round to some other one.
        QTest::newRow("speed too big") << "99999999999,n,8,1" << false << "speed";
        QTest::newRow("empty speed") << ",n,8,1" << false << "speed";
        QTest::newRow("bad parity") << "9600,x,8,1" << false << "parity";
        QTest::newRow("long parity") << "9600,no,8,1" << false << "parity";
        QTest::newRow("empty parity") << "9600,,8,1" << false << "parity";
        QTest::newRow("3 data bits") << "9600,n,3,1" << false << "data bits";
        QTest::newRow("9 data bits") << "9600,n,9,1" << false << "data bits";
        // Data and stop bits must be written exactly: 08 and 1.0 have the values of 8 and 1, yet
        // both are refused.
        QTest::newRow("08 data bits") << "9600,n,08,1" << false << "data bits";
        QTest::newRow("stop 3") << "9600,n,8,3" << false << "stop bits";
        QTest::newRow("stop 1.0") << "9600,n,8,1.0" << false << "stop bits";
        QTest::newRow("empty stop") << "9600,n,8," << false << "stop bits";
    }
    void settings()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, readBackOrField);
        MSComm port;
        QSignalSpy errors(&port, &MSComm::errorOccurred);
        QCOMPARE(port.setSettings(text), valid);
        QString why;
        // The outputs may be null when only the verdict is wanted. The static parser has to agree
        // with the setter, and for a bad string give the same text.
        QCOMPARE(MSComm::parseSettings(text, nullptr, nullptr, nullptr, nullptr, &why), valid);
        if (valid) {
            QCOMPARE(port.Settings(), readBackOrField);
            QCOMPARE(errors.size(), 0);
        } else {
            // A refused string changes nothing: the port still has its default settings.
            QCOMPARE(port.Settings(), QStringLiteral("9600,n,8,1"));
            QCOMPARE(errors.size(), 1);
            QVERIFY2(port.errorString().contains(readBackOrField), qPrintable(port.errorString()));
            QVERIFY(port.errorString().contains(text));
            QCOMPARE(why, port.errorString());
        }
    }

    void parsedFields()
    {
        int speed = 0;
        char parity = 0;
        int dataBits = 0;
        QString stopBits;
        // The parity comes out in lower case here too, O as o. The stop bits stay text because 1.5
        // is no whole number.
        QVERIFY(MSComm::parseSettings(QStringLiteral("4800,O,7,1.5"), &speed, &parity, &dataBits, &stopBits));
        QCOMPARE(speed, 4800);
        QCOMPARE(parity, 'o');
        QCOMPARE(dataBits, 7);
        QCOMPARE(stopBits, QStringLiteral("1.5"));
    }

    // Four speeds, five parities, five data sizes and three stop values make 300 strings. The pty
    // takes them all, also 4 data bits, which a real UART refuses in the last test.
    void everyValidSettingsStringOpensAPty()
    {
        Line line;
        for (const char *speed : { "110", "9600", "115200", "31250" }) {
            for (const char *parity : { "e", "o", "n", "m", "s" }) {
                for (int dataBits = 4; dataBits <= 8; ++dataBits) {
                    for (const char *stop : { "1", "1.5", "2" }) {
                        // The first arg call fills %1 and %2 at once, and each later one fills the
                        // lowest place left, so the first round gives "110,e,4,1".
                        const QString text =
                            QStringLiteral("%1,%2,%3,%4").arg(QLatin1String(speed), QLatin1String(parity)).arg(dataBits).arg(QLatin1String(stop));
                        // The string is set while the port is closed and takes effect on opening,
                        // so each round closes the port again for the next.
                        QVERIFY2(line.port.setSettings(text), qPrintable(line.port.errorString()));
                        QVERIFY2(line.port.setPortOpen(true), qPrintable(text + QLatin1Char(' ') + line.port.errorString()));
                        QVERIFY(line.port.setPortOpen(false));
                    }
                }
            }
        }
    }

    void settingsAndHandshakingApplyWhileOpen()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        // The port is not closed in between, so each string is applied to the open device. The
        // last one is what the port must still have after the refusal below.
        for (const char *text : { "19200,e,7,2", "300,m,5,1.5", "57600,O,6,1", "9600,n,8,1" }) {
            QVERIFY2(line.port.setSettings(QLatin1String(text)), qPrintable(line.port.errorString()));
            QVERIFY(line.port.PortOpen());
        }
        for (int mode = 0; mode <= 3; ++mode) {
            QVERIFY2(line.port.setHandshaking(mode), qPrintable(line.port.errorString()));
            QCOMPARE(line.port.Handshaking(), mode);
        }
        // 9 data bits fail in the parser already; an open port keeps both its last good settings
        // and its connection.
        QVERIFY(!line.port.setSettings(QStringLiteral("9600,n,9,1")));
        QCOMPARE(line.port.Settings(), QStringLiteral("9600,n,8,1"));
        QVERIFY(line.port.PortOpen());
    }

    void handshakingModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("none") << 0 << true;
        QTest::newRow("xon/xoff") << 1 << true;
        QTest::newRow("rts") << 2 << true;
        QTest::newRow("xon/rts") << 3 << true;
        QTest::newRow("4") << 4 << false;
        QTest::newRow("-1") << -1 << false;
    }
    void handshakingModes()
    {
        QFETCH(int, mode);
        QFETCH(bool, accepted);
        Line line;
        QCOMPARE(line.port.setHandshaking(mode), accepted);
        // A refused mode leaves the default 0 in place, since each row starts with a new port.
        QCOMPARE(line.port.Handshaking(), accepted ? mode : 0);
        if (!accepted) {
            QVERIFY(line.port.errorString().contains(QStringLiteral("handshaking")));
            return;
        }
        // Every mode opens, and data still flows without modem lines.
        QVERIFY2(line.port.setPortOpen(true), qPrintable(line.port.errorString()));
        QVERIFY(line.port.setRThreshold(1));
        QVERIFY(line.pty.write("abc"));
        QTRY_COMPARE(line.received, QByteArray("abc"));
        QVERIFY(line.port.Output("xyz"));
        QCOMPARE(line.pty.read(3), QByteArray("xyz"));
    }

    void missingDeviceFailsWithAClearText()
    {
        MSComm port;
        // The resolver replaces the usual mapping from number to path. This path does not exist,
        // so opening fails with the system's own text, which must follow the device name.
        port.setDeviceResolver([](int) { return QStringLiteral("/nonexistent/ttyUSB7"); });
        QSignalSpy errors(&port, &MSComm::errorOccurred);
        QVERIFY(!port.setPortOpen(true));
        QCOMPARE(port.errorString(), QStringLiteral("Cannot open /nonexistent/ttyUSB7: No such file or directory"));
        QCOMPARE(errors.size(), 1);
        // The signal carries the same text that errorString returns.
        QCOMPARE(errors.at(0).at(0).toString(), port.errorString());
        QVERIFY(!port.PortOpen());
        QVERIFY(!port.Output("x"));
        QVERIFY(port.errorString().contains(QStringLiteral("not open")));
    }

    void bytesBothWays()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QByteArray all;
        // All 256 values are sent because a terminal in its normal mode would change or swallow
        // some, such as 0x03, 0x0D and 0x11; they get through only on a raw line.
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        QVERIFY(line.pty.write(all));
        QByteArray got;
        // Input returns what has arrived so far, so the bytes may come in several pieces and each
        // try appends its own. QTRY_VERIFY evaluates the expression once more at the end, which
        // adds nothing because the buffer is empty by then.
        QTRY_VERIFY((got += line.port.Input()).size() >= all.size());
        QCOMPARE(got, all);
        QVERIFY(line.port.Output(all));
        QCOMPARE(line.pty.read(all.size()), all);
        QVERIFY(line.port.Output(QByteArray())); // nothing to send is no failure
    }

    void receiveNotificationWithThresholdOne()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.setRThreshold(1));
        QVERIFY(line.pty.write("hello"));
        QTRY_COMPARE(line.received, QByteArray("hello"));
        // Sent only after the first text has been delivered, which guarantees a second
        // notification. The count is checked with "at least" because either text may arrive in
        // pieces.
        QVERIFY(line.pty.write(" world"));
        QTRY_COMPARE(line.received, QByteArray("hello world"));
        QVERIFY(line.count(MSComm::EvReceive) >= 2);
        // The recorder has read everything out on notification, so nothing stays behind in the
        // buffer.
        QCOMPARE(line.port.InBufferCount(), 0);
    }

    void thresholdZeroLeavesBytesForInput()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.pty.write("waiting"));
        // With threshold 0 the port still collects the bytes, all 7 of them; it only keeps silent
        // about them.
        QTRY_COMPARE(line.port.InBufferCount(), 7);
        // Gives a notification that was queued by mistake the chance to show before the count is
        // checked.
        QCoreApplication::processEvents();
        QCOMPARE(line.count(MSComm::EvReceive), 0);
        QCOMPARE(line.port.Input(), QByteArray("waiting"));
        QCOMPARE(line.port.Input(), QByteArray());
    }

    void unreadBytesAreDiscardedAtClose_data()
    {
        QTest::addColumn<bool>("removedFirst"); // the device hung up before the close
        QTest::addColumn<int>("reopenedOn");
        QTest::newRow("reopened on the same number") << false << 1;
        QTest::newRow("reopened on another number") << false << 2;
        // A pair whose far end has been closed cannot be opened again, so this case has to go on
        // to the second one.
        QTest::newRow("device removed, closed, another number") << true << 2;
    }
    void unreadBytesAreDiscardedAtClose()
    {
        QFETCH(bool, removedFirst);
        QFETCH(int, reopenedOn);
        PtyPair first;
        PtyPair second;
        MSComm port;
        // Number 1 leads to the first pair, any other number to the second. Both are held by
        // reference and declared before the port, so they outlive it.
        port.setDeviceResolver([&](int n) { return n == 1 ? first.slavePath() : second.slavePath(); });
        QVERIFY(port.setPortOpen(true));
        QVERIFY(first.write("stale"));
        QTRY_COMPARE(port.InBufferCount(), 5);
        if (removedFirst) {
            // Closing the master side is how a pseudo-terminal hangs up, and the port takes that
            // for a removed device.
            first.closeMaster();
            QTRY_VERIFY(port.deviceRemoved());
            QCOMPARE(port.InBufferCount(), 5); // still there for Input while the device is gone
        }
        QVERIFY(port.setPortOpen(false));
        // The bytes have to go at the close itself, not only at the next open.
        QCOMPARE(port.InBufferCount(), 0);
        QVERIFY(port.setCommPort(reopenedOn));
        QVERIFY(port.setPortOpen(true));
        PtyPair &now = reopenedOn == 1 ? first : second;
        // "fresh" is as long as "stale", so the count of 5 alone could not tell old bytes from new
        // ones; the comparison of Input does.
        QVERIFY(now.write("fresh"));
        QTRY_COMPARE(port.InBufferCount(), 5);
        QCOMPARE(port.Input(), QByteArray("fresh"));
    }

    void raisingTheThresholdWhileBytesWaitNotifies()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.pty.write("early"));
        QTRY_COMPARE(line.port.InBufferCount(), 5);
        // No further byte arrives after this, so the call itself has to bring about the
        // notification; otherwise the waiting bytes would lie unnoticed until the next one came.
        QVERIFY(line.port.setRThreshold(1));
        QTRY_COMPARE(line.received, QByteArray("early"));
        QCOMPARE(line.count(MSComm::EvReceive), 1);
        // A negative threshold is refused and the old one stays.
        QVERIFY(!line.port.setRThreshold(-1));
        QCOMPARE(line.port.RThreshold(), 1);
    }

    void nestedEventLoopsInTheHandlerDoNotRecurse()
    {
        // A handler that shows a modal box runs a nested event loop while more data
        // arrives: the next notification must wait until it returns.
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.setRThreshold(1));
        // Counts the calls of the hook: the first three each send "more" and the fourth returns at
        // once, which gives "first" followed by three times "more".
        int nested = 0;
        line.afterInput = [&] {
            if (nested++ >= 3)
                return;
            // Stands in for a modal message box: events run until the bytes are in.
            QVERIFY(line.pty.write("more"));
            // The count reaches 4 only if the bytes of "more" stay in the buffer, that is, if no
            // second notification reads them while this one is still being handled.
            QVERIFY(QTest::qWaitFor([&] { return line.port.InBufferCount() == 4; }));
        };
        QVERIFY(line.pty.write("first"));
        QTRY_COMPARE(line.received, QByteArray("firstmoremoremore"));
        // The recorder's deepest nesting: 1 means that no receive handler ever ran inside another.
        QCOMPARE(line.deepestReceive, 1);
    }

    void theReceiveHandlerMayDestroyThePort()
    {
        // The notification comes from inside the device's own, with an end-of-file
        // mark still to report: neither the port nor the device may be touched after.
        PtyPair pty;
        // Made with new because the handler deletes it; the port in a Line belongs to the recorder
        // and could not go early.
        auto *port = new MSComm;
        const QString path = pty.slavePath();
        port->setDeviceResolver([path](int) { return path; });
        port->setEOFEnable(true);
        QVERIFY(port->setPortOpen(true));
        QVERIFY(port->setRThreshold(1));
        // Becomes null when the port is destroyed, so the test can wait for that without touching
        // the object.
        QPointer<MSComm> watch(port);
        QObject context;
        QByteArray got;
        QObject::connect(port, &MSComm::OnComm, &context, [&] {
            got += port->Input();
            // The slot runs directly inside the signal, so the port is deleted while its own code
            // is still emitting.
            delete port;
        });
        QVERIFY(pty.write("last\x1A"));
        QTRY_VERIFY(!watch);
        QCOMPARE(got, QByteArray("last\x1A"));
        // Carries out deletions put off with deleteLater now, so that the write below meets the
        // final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(pty.write("after")); // nobody reads it, nothing breaks
        // Several rounds, so that a socket notifier left behind would have the chance to fire.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }

    void sendEventAfterOutput()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.Output("ping"));
        // One event for the whole Output call, not one for each byte.
        QTRY_COMPARE(line.count(MSComm::EvSend), 1);
        QCOMPARE(line.pty.read(4), QByteArray("ping"));
    }

    void raiseEventIsDeliveredAsTheHardwareWould_data()
    {
        QTest::addColumn<int>("code");
        QTest::newRow("CTS") << int(MSComm::EvCTS);
        QTest::newRow("ring") << int(MSComm::EvRing);
        QTest::newRow("framing") << int(MSComm::ErFrame);
        // A code without a name is passed on like the others; raiseEvent does not check it against
        // a list.
        QTest::newRow("unknown 1005") << 1005;
    }
    void raiseEventIsDeliveredAsTheHardwareWould()
    {
        QFETCH(int, code);
        Line line;
        QSignalSpy spy(&line.port, &MSComm::OnComm);
        // The signal comes out before the call returns, which is why the checks below need no
        // waiting.
        line.port.raiseEvent(code);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(line.port.CommEvent(), code);
        QCOMPARE(line.codes, QList<int>{ code });
    }

    void endOfFileCharacter_data()
    {
        QTest::addColumn<bool>("enabled");
        // With a prompt, "ab" arrives first and the mark follows while its handler is still
        // running; otherwise everything comes in one write.
        QTest::addColumn<bool>("duringPrompt"); // the mark comes while the handler has a box open
        QTest::newRow("enabled") << true << false;
        QTest::newRow("off by default") << false << false;
        QTest::newRow("enabled, while a prompt is open") << true << true;
    }
    void endOfFileCharacter()
    {
        QFETCH(bool, enabled);
        QFETCH(bool, duringPrompt);
        // The literal is split after \x1A because a hex escape takes in all the hex digits that
        // follow, and c and d are such digits.
        const QByteArray head = duringPrompt ? QByteArray("ab") : QByteArray("ab\x1A" "cd");
        const QByteArray tail = duringPrompt ? QByteArray("\x1A" "cd") : QByteArray();
        Line line;
        QVERIFY(!line.port.EOFEnable());
        if (enabled)
            line.port.setEOFEnable(true);
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.setRThreshold(1));
        line.afterInput = [&] {
            // The tail is written once only: the rows without a prompt have none, and the call
            // that delivers it finds it already received.
            if (tail.isEmpty() || line.received.contains(tail))
                return;
            // Stands in for a modal message box: events run until the bytes are in.
            QVERIFY(line.pty.write(tail));
            QVERIFY(QTest::qWaitFor([&] { return line.port.InBufferCount() == tail.size(); }));
        };
        QVERIFY(line.pty.write(head));
        // The mark itself stays in the data, whether the end-of-file event is enabled or not.
        QTRY_COMPARE(line.received, QByteArray("ab\x1A" "cd"));
        QTRY_COMPARE(line.count(MSComm::EvEOF), enabled ? 1 : 0);
        QCOMPARE(line.codes.first(), int(MSComm::EvReceive));
        if (enabled)
            QVERIFY2(line.receivedAtEof.contains('\x1A'), "the data comes before its mark");
    }

    void lineEventsReachOnComm()
    {
        auto state = std::make_shared<FedLines>();
        Line line;
        // The factory is called with the device handle, which the fed source has no use for. It is
        // set before opening, and the test keeps its own hold on the state to change it later.
        line.port.setLineSourceFactory([state](qintptr) { return std::make_unique<FedLineSource>(state); });
        QSignalSpy errors(&line.port, &MSComm::errorOccurred);
        QVERIFY(line.port.setPortOpen(true));
        // Changed only after the port is open; set earlier, the line would belong to the baseline
        // and give no event.
        state->lines.cts = true;
        QTRY_COMPARE(line.codes, (QList<int>{ MSComm::EvCTS }));
        state->lines.ri = true;
        // Both changes are made before the event loop runs again, so one poll finds them together
        // and reports the line before the counter.
        state->counters.frame = 2;
        QTRY_COMPARE(line.codes, (QList<int>{ MSComm::EvCTS, MSComm::EvRing, MSComm::ErFrame }));
        QCOMPARE(line.port.CommEvent(), int(MSComm::ErFrame));
        // A framing error on the line is an event for OnComm only; errorOccurred stays quiet.
        QCOMPARE(errors.size(), 0);
    }

    void aNoisyLineDoesNotStackPrompts()
    {
        auto state = std::make_shared<FedLines>();
        Line line;
        line.port.setLineSourceFactory([state](qintptr) { return std::make_unique<FedLineSource>(state); });
        int depth = 0;
        int deepest = 0;
        int prompts = 0;
        QObject::connect(&line.port, &MSComm::OnComm, &line.port, [&] {
            // Only the error codes, which start above 1000, open a prompt in this handler.
            if (line.port.CommEvent() < 1000)
                return;
            ++depth;
            deepest = std::max(deepest, depth);
            // Only the first error, the break, holds its prompt open; the later ones pass straight
            // through and are merely counted.
            if (prompts++ == 0) {
                // A modal prompt stays open for several poll intervals while the line keeps failing.
                ++state->counters.frame;
                // Framing and overrun errors both arise while the break is still being handled, so
                // their events must wait until that handler has returned; a second handler inside
                // it would raise deepest to 2.
                ++state->counters.overrun;
                bool closed = false;
                QTimer::singleShot(300, &line.port, [&] { closed = true; }); // milliseconds
                QVERIFY(QTest::qWaitFor([&] { return closed; }));
                ++state->counters.frame;
            }
            --depth;
        });
        QVERIFY(line.port.setPortOpen(true));
        // The break starts the chain, as the first difference from the baseline taken at opening.
        ++state->counters.brk;
        QTRY_COMPARE(line.codes, (QList<int>{ MSComm::ErBreak, MSComm::ErFrame, MSComm::ErOverrun }));
        QCOMPARE(deepest, 1);
    }

    void aPseudoTerminalRaisesNoLineEvents()
    {
        Line line;
        QSignalSpy errors(&line.port, &MSComm::errorOccurred);
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.setRThreshold(1));
        QVERIFY(line.pty.write("x"));
        QTRY_COMPARE(line.received, QByteArray("x"));
        QCOMPARE(line.codes, QList<int>{ MSComm::EvReceive });
        // That the pty can read neither lines nor counters is no error of the port and must not be
        // reported as one.
        QCOMPARE(errors.size(), 0);
    }

    void hangUpKeepsTheBytesAndReportsTheRemoval()
    {
        Line line;
        QSignalSpy errors(&line.port, &MSComm::errorOccurred);
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.pty.write("last words"));
        // The threshold is 0, so the ten bytes stay in the buffer until Input is called after the
        // hang-up.
        QTRY_COMPARE(line.port.InBufferCount(), 10);
        line.pty.closeMaster();
        QTRY_COMPARE(line.count(MSComm::ErDeviceRemoved), 1);
        const QString expected = QStringLiteral("Device Removed: ") + line.pty.slavePath();
        QCOMPARE(line.port.errorString(), expected);
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).toString(), expected);
        QVERIFY(!line.port.PortOpen());
        QVERIFY(line.port.deviceRemoved());
        QVERIFY(!line.port.reconnecting()); // not asked to
        // A hung-up descriptor stays ready for reading, so a notifier left switched on would
        // report the removal again in each of these rounds.
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(line.count(MSComm::ErDeviceRemoved), 1); // one report, not a storm
        // The bytes can still be read although PortOpen is already false.
        QCOMPARE(line.port.Input(), QByteArray("last words"));
        QVERIFY(!line.port.Output("x"));
        // Sending fails with the removal as its reason, so the user learns why the port is gone.
        QVERIFY(line.port.errorString().contains(QStringLiteral("Device Removed")));
        // Closing a removed port succeeds and is what clears the removed state.
        QVERIFY(line.port.setPortOpen(false));
        QVERIFY(!line.port.deviceRemoved());
    }

    void bytesJustBeforeTheHangUpReachTheHandlerFirst()
    {
        Line line;
        QVERIFY(line.port.setPortOpen(true));
        QVERIFY(line.port.setRThreshold(1));
        int calls = 0;
        line.afterInput = [&] {
            // Only the first notification, the one for "head", plays out the hang-up; the one for
            // "tail" returns here.
            if (calls++ > 0)
                return;
            // While this notification is handled, the last bytes come and the far end hangs up.
            QVERIFY(line.pty.write("tail"));
            QVERIFY(QTest::qWaitFor([&] { return line.port.InBufferCount() == 4; }));
            line.pty.closeMaster();
            // The port notices the hang-up while the first handler is still running. When it
            // returns, the notification for "tail" and the removal are both due, and the bytes
            // have to come first.
            QVERIFY(QTest::qWaitFor([&] { return !line.port.PortOpen(); }));
        };
        QVERIFY(line.pty.write("head"));
        QTRY_COMPARE(line.count(MSComm::ErDeviceRemoved), 1);
        QCOMPARE(line.received, QByteArray("headtail"));
        // Two receives and then the removal: a program that stops at the removal has all its data
        // by then.
        QCOMPARE(line.codes, (QList<int>{ MSComm::EvReceive, MSComm::EvReceive, MSComm::ErDeviceRemoved }));
        QCOMPARE(line.deepestReceive, 1);
    }

    void reconnectsWhenTheDeviceComesBack_data()
    {
        // When the first bytes after the reconnect reach the port.
        QTest::addColumn<QString>("sent");
        QTest::newRow("after the reconnect") << QStringLiteral("after");
        QTest::newRow("while it is reported") << QStringLiteral("during");
        QTest::newRow("already waiting when it comes back") << QStringLiteral("before");
    }
    void reconnectsWhenTheDeviceComesBack()
    {
        QFETCH(QString, sent);
        // Only a failing wait lasts this long: a hang-up, a retry a second and a
        // sanitizer build on a loaded machine.
        constexpr int kWait = 30000; // milliseconds
        // A pty slave path goes with its master, so the port names a stable link
        // that is pointed at a new pair, as /dev/serial/by-id does for an adapter.
        QTemporaryDir dir;
        const QString link = dir.path() + QStringLiteral("/ttyPhone");
        auto first = std::make_unique<PtyPair>();
        QVERIFY(QFile::link(first->slavePath(), link));
        MSComm port;
        // The resolver returns the link and not its target, so each retry opens whatever the link
        // points to at that moment.
        port.setDeviceResolver([link](int) { return link; });
        QList<int> codes;
        QByteArray received;
        std::unique_ptr<PtyPair> second;
        QObject::connect(&port, &MSComm::OnComm, &port, [&] {
            codes << port.CommEvent();
            if (port.CommEvent() == MSComm::EvReceive)
                received += port.Input();
            // Reconnecting is asked for inside the removal event, as a program does that prompts
            // the user there; the retries must start although the removal has already happened.
            if (port.CommEvent() == MSComm::ErDeviceRemoved)
                port.setReconnect(true);
            // These bytes arrive while the handler for the reconnect is running; they must neither
            // get lost nor need another byte to be noticed.
            if (port.CommEvent() == MSComm::EvDeviceReconnected && sent == QLatin1String("during"))
                QVERIFY(second->write("two"));
        });
        // Settings, handshaking and threshold all differ from their defaults, so the checks after
        // the reconnect show that they were kept and not reset.
        QVERIFY(port.setSettings(QStringLiteral("19200,e,7,2")));
        QVERIFY(port.setHandshaking(2));
        QVERIFY(port.setRThreshold(1));
        QVERIFY(port.setPortOpen(true));
        QVERIFY(first->write("one"));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("one"), kWait);

        first->closeMaster();
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(MSComm::ErDeviceRemoved), kWait);
        // The text names the path the port was given, that is the link, not the slave path behind
        // it.
        QCOMPARE(port.errorString(), QStringLiteral("Device Removed: ") + link);
        QVERIFY(!port.PortOpen());
        QVERIFY(port.reconnecting());

        second = std::make_unique<PtyPair>();
        // The bytes lie in the new pair before the port opens it; reopening must not throw them
        // away.
        if (sent == QLatin1String("before"))
            QVERIFY(second->write("two"));
        // QFile::link does not replace an existing name, so the old link has to go first. No
        // events run between the two calls, so no retry meets the gap.
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(second->slavePath(), link));
        QTRY_VERIFY_WITH_TIMEOUT(codes.contains(MSComm::EvDeviceReconnected), kWait);
        QVERIFY(port.PortOpen());
        QVERIFY(!port.reconnecting());
        QVERIFY(!port.deviceRemoved());
        QCOMPARE(port.Settings(), QStringLiteral("19200,e,7,2"));
        QCOMPARE(port.Handshaking(), 2);
        QCOMPARE(port.RThreshold(), 1);
        if (sent == QLatin1String("after"))
            QVERIFY(second->write("two"));
        QTRY_COMPARE_WITH_TIMEOUT(received, QByteArray("onetwo"), kWait);
        // Output has to work on the new device as well, not only reception.
        QVERIFY(port.Output("back"));
        QCOMPARE(second->read(4), QByteArray("back"));
    }

    void retriesStop_data()
    {
        QTest::addColumn<bool>("byClosing");
        QTest::newRow("closing the port") << true;
        QTest::newRow("cancel at the prompt") << false;
    }
    void retriesStop()
    {
        QFETCH(bool, byClosing);
        Line line;
        line.port.setReconnect(true); // enabled before the removal: retries start with it
        QVERIFY(line.port.setPortOpen(true));
        line.pty.closeMaster();
        QTRY_VERIFY(line.port.deviceRemoved());
        QVERIFY(line.port.reconnecting());
        if (byClosing) {
            QVERIFY(line.port.setPortOpen(false));
            QVERIFY(!line.port.deviceRemoved());
        } else {
            // Switching reconnecting off is what a cancelled prompt does; the port is not closed
            // for it.
            line.port.setReconnect(false);
        }
        QVERIFY(!line.port.reconnecting());
        // Closing turns off the wish as well as the running retries, so it has to be set anew
        // before it can work for a later removal.
        QVERIFY(!line.port.reconnectEnabled());
        QVERIFY(!line.port.PortOpen());
    }

    void aRealUartRefusesWhatItCannotDo_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<QString>("failure");
        // An empty failure text marks a row that the device must accept.
        QTest::newRow("8N1") << "9600,n,8,1" << "";
        QTest::newRow("7E2") << "19200,E,7,2" << "";
        QTest::newRow("5 bits mark") << "300,m,5,1" << "";
        QTest::newRow("4 data bits") << "9600,n,4,1" << "4 data bits are not supported on this platform";
#ifndef Q_OS_WIN
        // Left out on Windows, where 1.5 stop bits are refused here with another text because they
        // go only with 5 data bits.
        QTest::newRow("1.5 stop bits") << "9600,n,8,1.5" << "1.5 stop bits are not supported on this platform";
#endif
    }
    void aRealUartRefusesWhatItCannotDo()
    {
        QFETCH(QString, settings);
        QFETCH(QString, failure);
        const QString uart = QStringLiteral("/dev/ttyS0");
        MSComm port;
        port.setDeviceResolver([uart](int) { return uart; });
        // Tried first with the default settings, so that a machine without a usable UART skips the
        // row instead of failing it.
        if (!port.setPortOpen(true))
            QSKIP(qPrintable(QStringLiteral("no UART to try: ") + port.errorString()));
        QVERIFY(port.setPortOpen(false));

        QVERIFY(port.setSettings(settings)); // a valid string is accepted while closed
        // The combination is refused only now, when the device is asked to take it; the string was
        // fine to the parser.
        QCOMPARE(port.setPortOpen(true), failure.isEmpty());
        if (!failure.isEmpty()) {
            QCOMPARE(port.errorString(), QStringLiteral("Cannot open ") + uart + QStringLiteral(": ") + failure);
            QVERIFY(!port.PortOpen());
            // The refused string is still stored in the port, so it has to be replaced before the
            // port can open.
            QVERIFY(port.setSettings(QStringLiteral("9600,n,8,1")));
            QVERIFY(port.setPortOpen(true));
            // Asked of the open port, it fails the same way and keeps what it had.
            QVERIFY(!port.setSettings(settings));
            QVERIFY(port.errorString().contains(failure));
            QCOMPARE(port.Settings(), QStringLiteral("9600,n,8,1"));
            QVERIFY(port.PortOpen());
        }
    }
};

QTEST_GUILESS_MAIN(TestMSComm)
#include "tst_mscomm.moc"
