// The Windows serial device on COM ports joined by a pseudo-terminal pair under Wine:
// bytes both ways byte for byte, chunks through MSComm's notifications, the line
// settings, a port that is not there, a pulled cable and its return, and the list
// of ports the system names.
#include "commcodes.h"
#include "mscomm.h"
#include "portrecorder.h"
#include "settingsstring.h"
#include "win32portlist.h"
#include "win32serialdevice.h"
#include "winepty.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// The QTRY macros return as soon as their condition holds, so a long limit costs time only when a
// test fails.
constexpr int kWait = 20000; // milliseconds; Wine on a machine busy with builds
// Away from COM1, which other tests of the Windows build map.
constexpr int kFirstPort = 15;
constexpr int kSecondPort = 16;

// Appends the values 0 to 255 in order, times over. Control characters and bytes above 0x7F are
// all in it, so a layer that filters or translates any of them shows up.
QByteArray everyByte(int times)
{
    QByteArray bytes;
    for (int t = 0; t < times; ++t)
        for (int b = 0; b < 256; ++b)
            bytes += char(b);
    return bytes;
}

// The result of the parse is dropped, so pass only text known to be valid; a wrong literal would
// not be noticed here.
LineSettings line(const char *text)
{
    LineSettings s;
    QString why;
    SettingsString::parse(QString::fromLatin1(text), &s, &why);
    return s;
}

// Reads a device as the port does: at each readyRead, everything there is.
struct Reader
{
    QByteArray bytes;
    explicit Reader(Win32SerialDevice &device)
    {
        // The lambda holds this Reader's address, so the object must stay where it is while the
        // device can still signal. Bytes are appended because one write may arrive in several
        // pieces.
        QObject::connect(&device, &PortDevice::readyRead, &device, [this, &device] { bytes += device.readAll(); });
    }
};
}

class TestWin32SerialDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void systemPath_data();
    void systemPath();
    void bytesBothWays();
    void chunksReachTheHandler();
    void lineSettings_data();
    void lineSettings();
    void missingPortSaysSo();
    void pulledCableIsReportedAndComesBack();
    void systemListsItsPorts();

private:
    // Lives for one test function or data row; empty in the tests that init() lets through without
    // a pair.
    std::unique_ptr<WinePtyPair> m_pair;
};

// Runs before every test function and every data row, so each starts on a fresh pair of ports.
void TestWin32SerialDevice::init()
{
    const QByteArray test = QTest::currentTestFunction();
    // These two tests open no port, so they can run even where no pair can be set up.
    if (test == "systemPath" || test == "systemListsItsPorts")
        return;
    m_pair = std::make_unique<WinePtyPair>(kFirstPort, kSecondPort);
    QString why;
    if (!m_pair->start(&why)) {
        m_pair.reset();
        const QByteArray reason = "COM ports joined by a cable: " + why.toUtf8();
        // A pair that cannot start skips the test instead of failing it, with the reason in the
        // log.
        QSKIP(reason.constData());
    }
}

void TestWin32SerialDevice::cleanup()
{
    // Runs after the test's own devices have gone out of scope, so the ports are closed before the
    // pair goes. It does nothing when there is none.
    m_pair.reset();
}

void TestWin32SerialDevice::systemPath_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("COM1") << QStringLiteral("COM1") << QStringLiteral("\\\\.\\COM1");
    QTest::newRow("two digits") << QStringLiteral("COM12") << QStringLiteral("\\\\.\\COM12");
    QTest::newRow("device path") << QStringLiteral("\\\\.\\COM3") << QStringLiteral("\\\\.\\COM3");
}

void TestWin32SerialDevice::systemPath()
{
    QFETCH(QString, name);
    QTEST(Win32SerialDevice::systemPath(name), "path");
}

void TestWin32SerialDevice::bytesBothWays()
{
    Win32SerialDevice one(m_pair->first(), {});
    Win32SerialDevice two(m_pair->second(), {});
    QString why;
    QVERIFY2(one.open(line("9600,n,8,1"), 0, &why) == PortDevice::Opening::Done, qPrintable(why));
    QVERIFY2(two.open(line("9600,n,8,1"), 0, &why) == PortDevice::Opening::Done, qPrintable(why));
    Reader atOne(one);
    Reader atTwo(two);
    QSignalSpy written(&two, &PortDevice::bytesWritten);

    // 16 times 256 is 4096 bytes, among them the Xon and Xoff characters. With handshaking 0 they
    // have to come through as data.
    const QByteArray sent = everyByte(16);
    QVERIFY2(two.write(sent, &why), qPrintable(why));
    QTRY_COMPARE_WITH_TIMEOUT(atOne.bytes.size(), sent.size(), kWait);
    QCOMPARE(atOne.bytes, sent);
    // The bytes can reach the other end before the writer has heard that its write is done, so
    // both signs of completion get their own wait.
    QTRY_VERIFY_WITH_TIMEOUT(!written.isEmpty(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(two.bytesToWrite(), qint64(0), kWait);

    // Typed keys, one write each.
    for (char key : QByteArray("ATZ\r"))
        QVERIFY(one.write(QByteArray(1, key), &why));
    QTRY_COMPARE_WITH_TIMEOUT(atTwo.bytes, QByteArray("ATZ\r"), kWait);
    // Once closed, a device has to turn a write down by returning false.
    one.close();
    QVERIFY(!one.isOpen());
    QVERIFY(!one.write("x", &why));
}

void TestWin32SerialDevice::chunksReachTheHandler()
{
    PortRecorder port(m_pair->first());
    // With a threshold of 1 the receive event fires for as little as one byte; at 0 it would not
    // fire at all.
    QVERIFY(port.port.setRThreshold(1));
    QVERIFY2(port.port.setPortOpen(true), qPrintable(port.port.errorString()));
    Win32SerialDevice far(m_pair->second(), {});
    QString why;
    QVERIFY2(far.open(line("9600,n,8,1"), 0, &why) == PortDevice::Opening::Done, qPrintable(why));
    QByteArray records;
    // Each record ends with 0x1A, the old end-of-file character, and two bytes above 0x7F before
    // the line end. None of them may cut the stream short or be changed.
    for (int i = 0; i < 50; ++i)
        records += QByteArrayLiteral("0042 12/26 08:15 EXT201 CO01 00:02:13 0812345678 \x1A\xE0\xA1\r\n");
    QVERIFY(far.write(records, &why));
    QTRY_COMPARE_WITH_TIMEOUT(port.received.size(), records.size(), kWait);
    QCOMPARE(port.received, records);
    // How many events the bytes are spread over depends on timing, so only the least number is
    // fixed.
    QVERIFY(port.count(CommCodes::EvReceive) >= 1);
    // A pseudo-terminal has no modem lines and no line errors: nothing else was reported.
    for (int code : port.codes)
        QVERIFY2(code == CommCodes::EvReceive, qPrintable(QString::number(code)));
}

void TestWin32SerialDevice::lineSettings_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("even 7 2, none") << QStringLiteral("2400,e,7,2") << 0 << QString();
    QTest::newRow("Xon/Xoff") << QStringLiteral("19200,n,8,1") << 1 << QString();
    QTest::newRow("RTS") << QStringLiteral("115200,o,8,1") << 2 << QString();
    QTest::newRow("Xon/RTS") << QStringLiteral("9600,m,8,1") << 3 << QString();
    // The settings string itself is valid and parses; it is the device that has to refuse it. An
    // empty refusal in the other rows means accepted.
    QTest::newRow("4 data bits") << QStringLiteral("9600,n,4,1") << 0
                                 << QStringLiteral("4 data bits are not supported on this platform");
}

void TestWin32SerialDevice::lineSettings()
{
    QFETCH(QString, settings);
    QFETCH(int, handshaking);
    QFETCH(QString, refusal);
    LineSettings wanted;
    QString why;
    QVERIFY(SettingsString::parse(settings, &wanted, &why));
    // Opened with it, the refusal comes after the port's name. (First, on a fresh
    // pseudo-terminal: Wine cannot set parity on one that had parity set before.)
    Win32SerialDevice device(m_pair->first(), {});
    // The same settings are tried in two ways: given to open() here, and to applyLine() on an open
    // port further down. Both must come to the same verdict, though the texts differ.
    const bool opened = device.open(wanted, handshaking, &why) == PortDevice::Opening::Done;
    QVERIFY2(opened == refusal.isEmpty(), qPrintable(why));
    if (!opened)
        QCOMPARE(why, QStringLiteral("Cannot open %1: %2").arg(m_pair->first(), refusal));
    // In the refused row the device never opened, so close() has to cope with that as well.
    device.close();
    // Applied to the open port, as the dialog does.
    QVERIFY2(device.open(line("9600,n,8,1"), 0, &why) == PortDevice::Opening::Done, qPrintable(why));
    // Cleared because an accepted change must leave the text empty. A refused one gives the bare
    // reason, without the port's name in front.
    why.clear();
    QCOMPARE(device.applyLine(wanted, handshaking, &why), refusal.isEmpty());
    QCOMPARE(why, refusal);
    // A refusal must not cost the connection: the port stays open either way.
    QVERIFY(device.isOpen());
}

void TestWin32SerialDevice::missingPortSaysSo()
{
    // A number that the pair, on ports 15 and 16, does not use.
    Win32SerialDevice device(QStringLiteral("COM14"), {});
    QString why;
    QCOMPARE(device.open(line("9600,n,8,1"), 0, &why), PortDevice::Opening::Failed);
    // The prefix alone has 19 characters, so more than 20 means that some reason follows. Its
    // wording is the system's and is not compared.
    QVERIFY2(why.startsWith(QStringLiteral("Cannot open COM14: ")) && why.size() > 20, qPrintable(why));
    QVERIFY(!device.isOpen());
}

void TestWin32SerialDevice::pulledCableIsReportedAndComesBack()
{
    PortRecorder port(m_pair->first());
    QVERIFY(port.port.setRThreshold(1));
    QVERIFY2(port.port.setPortOpen(true), qPrintable(port.port.errorString()));
    port.port.setReconnect(true);
    QSignalSpy errors(&port.port, &MSComm::errorOccurred);

    QVERIFY(m_pair->pull());
    // The removal has to be reported by itself, without any read or write from the test.
    QTRY_COMPARE_WITH_TIMEOUT(port.count(CommCodes::ErDeviceRemoved), 1, kWait);
    // While it waits for the cable the port counts as closed, yet reconnecting() stays true.
    QVERIFY(!port.port.PortOpen());
    QCOMPARE(port.port.errorString(), QStringLiteral("Device Removed: ") + m_pair->first());
    QVERIFY(port.port.reconnecting());

    QVERIFY(m_pair->plugIn());
    QTRY_COMPARE_WITH_TIMEOUT(port.count(CommCodes::EvDeviceReconnected), 1, kWait);
    QVERIFY(port.port.PortOpen());
    // The far end is opened only now, so what it sends can only have come over the restored link.
    Win32SerialDevice far(m_pair->second(), {});
    QString why;
    QVERIFY2(far.open(line("9600,n,8,1"), 0, &why) == PortDevice::Opening::Done, qPrintable(why));
    QVERIFY(far.write("after the cable came back\r\n", &why));
    QTRY_COMPARE_WITH_TIMEOUT(port.received, QByteArray("after the cable came back\r\n"), kWait);
    // Still one: neither the wait nor the return may report the removal again.
    QCOMPARE(port.count(CommCodes::ErDeviceRemoved), 1);
}

void TestWin32SerialDevice::systemListsItsPorts()
{
    // Where every serial driver enters its ports; Wine's drivers enter theirs too.
    QSettings map(QStringLiteral("HKEY_LOCAL_MACHINE\\HARDWARE\\DEVICEMAP\\SERIALCOMM"), QSettings::NativeFormat);
    // COM10 is entered first and also sorts first as text, so COM2 can come out ahead only if the
    // list is ordered by number.
    map.setValue(QStringLiteral("TarvelTest10"), QStringLiteral("COM10"));
    map.setValue(QStringLiteral("TarvelTest2"), QStringLiteral("COM2"));
    // Writes the entries out at once, so that a refusal for lack of rights shows in status() on
    // the next line.
    map.sync();
    if (map.status() != QSettings::NoError)
        QSKIP("Entering ports in the system's list needs an administrator (Wine runs as one)");
    const QStringList names = Win32PortList::names();
    // Taken out again before the checks, because a failing QVERIFY2 returns at once and would
    // leave the made-up ports in the system's list.
    map.remove(QStringLiteral("TarvelTest10"));
    map.remove(QStringLiteral("TarvelTest2"));
    map.sync();
    QVERIFY2(names.contains(QStringLiteral("COM10")) && names.contains(QStringLiteral("COM2")),
             qPrintable(names.join(QLatin1Char(' '))));
    QVERIFY2(names.indexOf(QStringLiteral("COM2")) < names.indexOf(QStringLiteral("COM10")),
             qPrintable(names.join(QLatin1Char(' '))));
    // removeDuplicates() returns how many entries it dropped, so 0 means that each port is named
    // once. It works on a copy.
    QCOMPARE(QStringList(names).removeDuplicates(), 0);
}

QTEST_GUILESS_MAIN(TestWin32SerialDevice)
#include "tst_win32serialdevice.moc"
