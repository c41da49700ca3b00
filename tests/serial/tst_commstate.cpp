/*
 * Checks two plain mappings: a settings string with a handshaking number into a CommState, and the
 * flag words Windows reports into modem lines and error counters. The line tests run
 * SettingsString::parse first and hand its LineSettings to CommState::fromLine. The error tests
 * take a longer path: each flag word is added to the counters of a shared FedLines, a LineMonitor
 * polls them through a FedLineSource, and the codes it emits are compared with the row. No serial
 * device is opened for this.
 */
#include "commcodes.h"
#include "commstate.h"
#include "fedlinesource.h"
#include "linemonitor.h"
#include "settingsstring.h"

#include <QSignalSpy>
#include <QTest>

// What the Windows device writes into the device control block for a settings
// string and a handshaking mode, and how the flags Windows reports become port
// events: plain mappings, checked here on every platform.
class TestCommState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void lineToState_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("handshaking");
        QTest::addColumn<quint32>("baud");
        QTest::addColumn<int>("byteSize");
        QTest::addColumn<int>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("checkParity");
        QTest::addColumn<bool>("ctsFlow");
        QTest::addColumn<int>("rts");
        QTest::addColumn<bool>("xonXoff");
        // The checkParity column is derived here rather than passed: it is true for each parity
        // but NoParity. Enums go in as int because QTest insists that a streamed value has the
        // type its column was declared with.
        const auto row = [](const char *name, const char *settings, int handshaking, quint32 baud, int byteSize,
                            CommState::Parity parity, CommState::StopBits stop, bool cts, CommState::RtsControl rts,
                            bool xon) {
            QTest::newRow(name) << QString::fromLatin1(settings) << handshaking << baud << byteSize << int(parity)
                                << int(stop) << (parity != CommState::NoParity) << cts << int(rts) << xon;
        };
        row("default line", "9600,n,8,1", 0, 9600, 8, CommState::NoParity, CommState::OneStopBit, false,
            CommState::RtsEnable, false);
        row("even 7 2", "2400,e,7,2", 0, 2400, 7, CommState::EvenParity, CommState::TwoStopBits, false,
            CommState::RtsEnable, false);
        row("odd", "115200,o,8,1", 0, 115200, 8, CommState::OddParity, CommState::OneStopBit, false,
            CommState::RtsEnable, false);
        row("mark", "300,m,7,1", 0, 300, 7, CommState::MarkParity, CommState::OneStopBit, false, CommState::RtsEnable,
            false);
        row("space, upper case letter", "1200,S,8,1", 0, 1200, 8, CommState::SpaceParity, CommState::OneStopBit, false,
            CommState::RtsEnable, false);
        // 1.5 stop bits pass only in this pairing with 5 data bits; the refused rows further down
        // hold the pairings that fail.
        row("5 bits and 1.5 stop", "110,n,5,1.5", 0, 110, 5, CommState::NoParity, CommState::OneAndHalfStopBits, false,
            CommState::RtsEnable, false);
        row("Xon/Xoff", "9600,n,8,1", 1, 9600, 8, CommState::NoParity, CommState::OneStopBit, false,
            CommState::RtsEnable, true);
        // Modes 2 and 3 switch on CTS flow and RtsHandshake together, modes 1 and 3 switch on
        // Xon/Xoff, so mode 3 is modes 1 and 2 combined. Without RTS handshaking the line stays at
        // RtsEnable.
        row("RTS", "9600,n,8,1", 2, 9600, 8, CommState::NoParity, CommState::OneStopBit, true,
            CommState::RtsHandshake, false);
        row("Xon/RTS", "9600,n,8,1", 3, 9600, 8, CommState::NoParity, CommState::OneStopBit, true,
            CommState::RtsHandshake, true);
    }

    void lineToState()
    {
        QFETCH(QString, settings);
        QFETCH(int, handshaking);
        LineSettings line;
        QString why;
        QVERIFY2(SettingsString::parse(settings, &line, &why), qPrintable(why));
        CommState s;
        s.baudRate = 1; // all of it is set, whatever was there
        QVERIFY2(CommState::fromLine(line, handshaking, &s, &why), qPrintable(why));
        QTEST(s.baudRate, "baud");
        // QTEST looks the column up by the type of the actual value, so the byte size and the
        // enums need the cast to match their int columns.
        QTEST(int(s.byteSize), "byteSize");
        QTEST(int(s.parity), "parity");
        QTEST(int(s.stopBits), "stopBits");
        QTEST(s.checkParity, "checkParity");
        QTEST(s.ctsFlow, "ctsFlow");
        QTEST(int(s.rts), "rts");
        // One column serves both directions: Xon/Xoff goes on or off for output and input
        // together.
        QTEST(s.xonXoffOut, "xonXoff");
        QTEST(s.xonXoffIn, "xonXoff");
        // The two characters are set in every row, also where Xon/Xoff is off.
        QCOMPARE(s.xonChar, char(0x11));
        QCOMPARE(s.xoffChar, char(0x13));
    }

    // Lines the Windows driver refuses are refused with a reason of their own.
    void refusedLines_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("handshaking");
        QTest::addColumn<QString>("why");
        QTest::newRow("4 data bits") << QStringLiteral("9600,n,4,1") << 0
                                     << QStringLiteral("4 data bits are not supported on this platform");
        QTest::newRow("1.5 stop with 8 bits") << QStringLiteral("9600,n,8,1.5") << 0
                                              << QStringLiteral("1.5 stop bits go only with 5 data bits");
        QTest::newRow("2 stop with 5 bits") << QStringLiteral("9600,n,5,2") << 0
                                            << QStringLiteral("2 stop bits do not go with 5 data bits; use 1.5");
        // The settings string is a good one here, so the refusal comes from the mode alone; 0 to 3
        // are the modes that pass.
        QTest::newRow("handshaking 4") << QStringLiteral("9600,n,8,1") << 4
                                       << QStringLiteral("Invalid handshaking mode 4");
    }

    void refusedLines()
    {
        QFETCH(QString, settings);
        QFETCH(int, handshaking);
        LineSettings line;
        QString why;
        // The parser has to accept the string: these are well-formed settings such as 4 data bits,
        // and it is fromLine that turns them down.
        QVERIFY(SettingsString::parse(settings, &line, &why));
        CommState s;
        s.baudRate = 4711;
        QVERIFY(!CommState::fromLine(line, handshaking, &s, &why));
        QTEST(why, "why");
        QCOMPARE(s.baudRate, quint32(4711)); // left as it was
    }

    // ClearCommError hands over the flags of what happened since the last call and
    // clears them: each call's flags must reach the monitor as events, the same
    // error twice in a row as two events.
    void errorFlagsBecomeEvents_data()
    {
        QTest::addColumn<QList<quint32>>("flagsPerCall");
        QTest::addColumn<QList<int>>("codes");
        QTest::newRow("none") << QList<quint32>{ 0 } << QList<int>{};
        QTest::newRow("break") << QList<quint32>{ CommBits::kBreak } << QList<int>{ CommCodes::ErBreak };
        QTest::newRow("framing") << QList<quint32>{ CommBits::kFrame } << QList<int>{ CommCodes::ErFrame };
        QTest::newRow("overrun") << QList<quint32>{ CommBits::kOverrun } << QList<int>{ CommCodes::ErOverrun };
        QTest::newRow("receive queue full") << QList<quint32>{ CommBits::kRxOver } << QList<int>{ CommCodes::ErRxOver };
        QTest::newRow("parity") << QList<quint32>{ CommBits::kRxParity } << QList<int>{ CommCodes::ErRxParity };
        // 0x1F is the five error bits in one word. One poll then gives five events, in the order
        // break, framing, overrun, receive queue, parity.
        QTest::newRow("all at once") << QList<quint32>{ 0x1F } << QList<int>{ CommCodes::ErBreak, CommCodes::ErFrame, CommCodes::ErOverrun,
                                                                  CommCodes::ErRxOver, CommCodes::ErRxParity };
        // Two words, two polls: the counter has to move on each of them, since the monitor reports
        // only differences.
        QTest::newRow("framing twice") << QList<quint32>{ CommBits::kFrame, CommBits::kFrame }
                                       << QList<int>{ CommCodes::ErFrame, CommCodes::ErFrame };
        // Both bits lie outside 0x1F, so no counter moves and no event comes.
        QTest::newRow("other flags") << QList<quint32>{ 0x0100 | 0x8000 } << QList<int>{};
    }

    void errorFlagsBecomeEvents()
    {
        QFETCH(QList<quint32>, flagsPerCall);
        auto fed = std::make_shared<FedLines>();
        // The source then gives no modem lines, which leaves the counters as the only origin of
        // events.
        fed->hasLines = false;
        LineMonitor monitor;
        QSignalSpy events(&monitor, &LineMonitor::lineEvent);
        // Starting comes before the first flags are counted: start takes the baseline, and errors
        // already in the counters by then would never be reported.
        monitor.start(std::make_unique<FedLineSource>(fed));
        for (quint32 flags : flagsPerCall) {
            // A flag word tells only of one call, while the monitor compares running totals, so
            // counted carries the totals forward. Polling after each word keeps the calls apart;
            // two framing errors counted before a single poll would come out as one event.
            fed->counters = CommBits::counted(fed->counters, flags);
            monitor.poll();
        }
        monitor.stop();
        QList<int> codes;
        for (const QList<QVariant> &args : events)
            codes << args.at(0).toInt();
        QTEST(codes, "codes");
    }

    void modemStatus_data()
    {
        QTest::addColumn<quint32>("status");
        QTest::addColumn<bool>("cts");
        QTest::addColumn<bool>("dsr");
        QTest::addColumn<bool>("cd");
        QTest::addColumn<bool>("ri");
        QTest::newRow("none") << quint32(0) << false << false << false << false;
        QTest::newRow("CTS") << CommBits::kCtsOn << true << false << false << false;
        QTest::newRow("DSR") << CommBits::kDsrOn << false << true << false << false;
        QTest::newRow("carrier") << CommBits::kRlsdOn << false << false << true << false;
        QTest::newRow("ring") << CommBits::kRingOn << false << false << false << true;
        // 0xF0 is the four status bits together; the rows above show that each sets its own line
        // and no other.
        QTest::newRow("all") << quint32(0xF0) << true << true << true << true;
    }

    void modemStatus()
    {
        QFETCH(quint32, status);
        const ModemLines lines = CommBits::modemLines(status);
        QTEST(lines.cts, "cts");
        QTEST(lines.dsr, "dsr");
        QTEST(lines.cd, "cd");
        QTEST(lines.ri, "ri");
    }
};

// The class has Q_OBJECT in a .cpp file, so its moc output must be included below; without it the
// test does not link.
QTEST_GUILESS_MAIN(TestCommState)
#include "tst_commstate.moc"
