// The start-up restore and the save of the stored record, against a real store file
// and real port objects, with the message boxes answered as a user would.
#include "portsettings.h"
#include "prompts.h"

#include "messageboxdriver.h"
#include "failurerecord.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "settingsstore.h"
#include "testenvironment.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <memory>

namespace {
// What a fresh port object rejects, worded by the port itself.
QString settingsRejection(const QString &settings)
{
    // The expected error text comes from a fresh port, so the tests follow the port's own wording
    // instead of copying it. An accepted value gives a null string.
    MSComm probe;
    return probe.setSettings(settings) ? QString() : probe.errorString();
}
QString commPortRejection(int number)
{
    MSComm probe;
    return probe.setCommPort(number) ? QString() : probe.errorString();
}
QString handshakingRejection(int mode)
{
    MSComm probe;
    return probe.setHandshaking(mode) ? QString() : probe.errorString();
}

// What the window hands the restore: its exclamation box.
void windowBox(const QString &description)
{
    // Passed to RestorePortSettings as a callback. In the tests a MessageBoxDriver::Answerer has
    // to be alive before the restore starts, so that a box raised here gets its answer and its
    // text is recorded.
    Prompts::showExclamation(nullptr, description);
}

// The load handler's use of the restore: channel 1, then channel 2 unless stopped.
struct StartUp
{
    // The two ports are separate, but mod and failures are shared by both channels. What channel
    // 2's restore does to EchoOn or to the failure record therefore lands on top of channel 1's
    // result.
    MSComm port1;
    MSComm port2;
    ModTarvel mod;
    FailureRecord failures;
    // Set just before channel 2's restore, so it tells that start-up got that far, not that the
    // restore went well.
    bool channel2Restored = false;

    void run(SettingsStore &store)
    {
        failures.enter();
        // On Stop the function returns at once: port2 keeps its initial state, and failures still
        // holds what channel 1 recorded because no later enter() clears it.
        if (PortSettings::RestorePortSettings(port1, PortSettings::channelSection(1), mod, failures, store, windowBox) == PortSettings::Outcome::Stop)
            return;
        // Entering again drops what channel 1 may have left behind without stopping, such as a
        // silently rejected port number, so channel 2 starts with a clean record.
        failures.enter();
        channel2Restored = true;
        PortSettings::RestorePortSettings(port2, PortSettings::channelSection(2), mod, failures, store, windowBox);
        // This last enter() clears channel 2's leftovers too. After a run that was not stopped,
        // failed() is false even if a value was rejected silently on the way.
        failures.enter();
    }
};
}

// Qt Test calls the private slots in declaration order. A slot ending in _data only fills the
// table for the slot of the same name, which then runs once per row.
class TestPortSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void restore_data();
    void restore();
    void restoreBoxLooksAsTheRulesSay();
    void hugeRejectedValueGivesReadableBox();
    void rejectedSettingsStopsStartUp();
    void rejectedNumberWithoutHandshakingIsSilentOnBothChannels();
    void save_data();
    void save();
    void saveThenRestoreGivesEachPortItsOwnRecord();
    void channelRecordOrShared_data();
    void channelRecordOrShared();
    void openAtStartFlag_data();
    void openAtStartFlag();
    void garbageStore_data();
    void garbageStore();
    void randomGarbageStore();

private:
    // Owned for the whole run and null until initTestCase() fills it. The tests share this one
    // environment and rely on init() to empty the store between them.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestPortSettings::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // A failure here makes Qt Test skip all the test functions, so none of them runs with an
    // unusable environment.
    QVERIFY(m_env->isValid());
}

void TestPortSettings::init()
{
    // Qt Test calls init() before each data row as well as before each plain test. The "empty
    // store" row depends on this, since it writes no file and would otherwise read the previous
    // row's.
    m_env->clearStore();
}

// The rows pin down the order of the restore: Settings first, then CommPort, Handshaking and Echo.
// After a stop, the expected values show which keys had already been applied and which were not
// reached.
void TestPortSettings::restore_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("echoBefore");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("recorded"); // what the failure record holds afterwards

    // A null and an empty QString compare equal, so this matches the description of a record
    // without a failure. restore() also derives the expected failed() from it.
    const QString none;
    // A missing "Echo" does not convert either; the record keeps that until the mode is entered again.
    const QString noEcho = QStringLiteral("Type mismatch");
    // The settings of an untouched port. Together with port 1 and handshaking 0 it is what a row
    // expects wherever a key is absent, rejected or not reached.
    const QString initial = QStringLiteral("9600,n,8,1");

    // An empty array makes restore() write no file at all. The next row does write one, with the
    // section present but without keys, and starts with echo on to show that a missing key leaves
    // it on.
    QTest::newRow("empty store") << QByteArray() << false << QStringList() << false << initial << 1 << 0 << false
                                 << noEcho;
    QTest::newRow("empty section") << QByteArray("[Properties]\n") << true << QStringList() << false << initial << 1
                                   << 0 << true << noEcho;
    // The quotes matter to QSettings: in an INI file an unquoted comma separates list items, while
    // a quoted value stays one string.
    QTest::newRow("full record quoted")
        << QByteArray("[Properties]\nSettings=\"19200,e,7,2\"\nCommPort=3\nHandshaking=2\nEcho=True\n") << false
        << QStringList() << false << QStringLiteral("19200,e,7,2") << 3 << 2 << true << none;
    // Without quotes QSettings splits 19200,E,5,1.5 into a list of four, and the restore still has
    // to hand the port one string. The port reports the parity letter in lower case, so E comes
    // back as e.
    QTest::newRow("hand-written unquoted")
        << QByteArray("[Properties]\nSettings=19200,E,5,1.5\nCommPort=12\nHandshaking=1\nEcho=false\n") << true
        << QStringList() << false << QStringLiteral("19200,e,5,1.5") << 12 << 1 << false << none;
    QTest::newRow("settings only") << QByteArray("[Properties]\nSettings=\"2400,o,8,1\"\n") << false
                                   << QStringList() << false << QStringLiteral("2400,o,8,1") << 1 << 0 << false << noEcho;

    const QString badSettings = settingsRejection(QStringLiteral("9600,x,8,1"));
    // Port 3, handshaking 2 and echo True are valid here, yet none of them is applied: a rejected
    // Settings value shows the box and stops before the other keys.
    QTest::newRow("rejected settings")
        << QByteArray("[Properties]\nSettings=\"9600,x,8,1\"\nCommPort=3\nHandshaking=2\nEcho=True\n") << false
        << QStringList { badSettings } << true << initial << 1 << 0 << false << badSettings;

    const QString badPort = commPortRejection(0);
    // Port 0 is refused, yet handshaking still becomes 2 before the stop. The box for a bad port
    // number goes with a Handshaking key in the record; Echo is not reached, so it stays false.
    QTest::newRow("rejected port with handshaking")
        << QByteArray("[Properties]\nCommPort=0\nHandshaking=2\nEcho=True\n") << false << QStringList { badPort }
        << true << initial << 1 << 2 << false << badPort;
    // The same bad port without a Handshaking key gives no box and no stop. The restore goes on to
    // Echo, which becomes true, and only the failure record still tells of the rejected number.
    QTest::newRow("rejected port without handshaking")
        << QByteArray("[Properties]\nCommPort=0\nEcho=True\n") << false << QStringList() << false << initial << 1 << 0
        << true << badPort;
    // 17 is the first number above the accepted range of 1 to 16. Handshaking=0 changes nothing on
    // the port, but the key is present, and that is enough for the box.
    QTest::newRow("port 17 with handshaking")
        << QByteArray("[Properties]\nCommPort=17\nHandshaking=0\n") << false
        << QStringList { commPortRejection(17) } << true << initial << 1 << 0 << false << commPortRejection(17);
    // The text fails while being converted to a number, so the message is the conversion's and not
    // the port's. Handshaking 1 is still applied, as with a rejected number.
    QTest::newRow("port not a number") << QByteArray("[Properties]\nCommPort=Com3\nHandshaking=1\n") << false
                                       << QStringList { QStringLiteral("Type mismatch") } << true << initial << 1 << 1
                                       << false << QStringLiteral("Type mismatch");
    // 70000 does not fit in 16 bits and fails as an overflow before the port can judge it, unlike
    // 17, which converts and is then refused by the port.
    QTest::newRow("port beyond 16 bits") << QByteArray("[Properties]\nCommPort=70000\nHandshaking=1\n") << false
                                         << QStringList { QStringLiteral("Overflow") } << true << initial << 1 << 1
                                         << false << QStringLiteral("Overflow");
    // The quotes keep the blanks, which QSettings would trim from a plain value, so the conversion
    // itself has to cope with them. The missing Echo is recorded but shows no box.
    QTest::newRow("port with blanks") << QByteArray("[Properties]\nCommPort=\" 7 \"\nHandshaking=3\n") << false
                                      << QStringList() << false << initial << 7 << 3 << false << noEcho;

    const QString badMode = handshakingRejection(4);
    // Modes run from 0 to 3, so 4 is the first one refused. Port 5 stays set because it was
    // applied earlier; Echo=True is never reached.
    QTest::newRow("rejected handshaking") << QByteArray("[Properties]\nCommPort=5\nHandshaking=4\nEcho=True\n")
                                          << false << QStringList { badMode } << true << initial << 5 << 0 << false
                                          << badMode;
    QTest::newRow("handshaking not a number") << QByteArray("[Properties]\nHandshaking=RTS\n") << false
                                              << QStringList { QStringLiteral("Type mismatch") } << true << initial
                                              << 1 << 0 << false << QStringLiteral("Type mismatch");

    // This row and the next differ only in the starting value. Together they show that an
    // unreadable Echo leaves the flag as it was instead of falling back to a fixed default; it is
    // recorded, without box or stop.
    QTest::newRow("bad echo keeps true") << QByteArray("[Properties]\nEcho=Yes\n") << true << QStringList() << false
                                         << initial << 1 << 0 << true << QStringLiteral("Type mismatch");
    QTest::newRow("bad echo keeps false") << QByteArray("[Properties]\nEcho=Yes\n") << false << QStringList()
                                          << false << initial << 1 << 0 << false << QStringLiteral("Type mismatch");
    // The rows with a readable Echo start from the opposite value, so they pass only if the
    // restore really writes the flag.
    QTest::newRow("echo True") << QByteArray("[Properties]\nEcho=True\n") << false << QStringList() << false
                               << initial << 1 << 0 << true << none;
    QTest::newRow("echo TRUE") << QByteArray("[Properties]\nEcho=TRUE\n") << false << QStringList() << false
                               << initial << 1 << 0 << true << none;
    QTest::newRow("echo False") << QByteArray("[Properties]\nEcho=False\n") << true << QStringList() << false
                                << initial << 1 << 0 << false << none;
    QTest::newRow("echo 0") << QByteArray("[Properties]\nEcho=0\n") << true << QStringList() << false << initial << 1
                            << 0 << false << none;
    // Numbers count as flags too: -1 reads as true, and 0 in the row above as false.
    QTest::newRow("echo -1") << QByteArray("[Properties]\nEcho=-1\n") << false << QStringList() << false << initial
                             << 1 << 0 << true << none;
    QTest::newRow("echo absent keeps true") << QByteArray("[Properties]\nCommPort=2\n") << true << QStringList()
                                            << false << initial << 2 << 0 << true << noEcho;
}

void TestPortSettings::restore()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, echoBefore);
    QFETCH(QStringList, boxes);
    QFETCH(bool, stop);
    QFETCH(QString, settings);
    QFETCH(int, commPort);
    QFETCH(int, handshaking);
    QFETCH(bool, echo);
    QFETCH(QString, recorded);

    // With no bytes the step is skipped, so the store has no file, which is a different case from
    // an empty section.
    if (!file.isEmpty())
        QVERIFY(m_env->writeStoreFile(file));
    SettingsStore store;
    MSComm port;
    ModTarvel mod;
    mod.EchoOn = echoBefore;
    FailureRecord failures;
    // Enters the record before the restore, as StartUp::run() does, so that what it holds
    // afterwards comes from this restore alone.
    failures.enter();

    // Has to exist before the restore is called, because the box is raised and answered inside
    // that call.
    MessageBoxDriver::Answerer recorder;
    const auto outcome = PortSettings::RestorePortSettings(port, PortSettings::channelSection(1), mod, failures, store, windowBox);

    QCOMPARE(recorder.texts(), boxes);
    QCOMPARE(outcome == PortSettings::Outcome::Stop, stop);
    QCOMPARE(port.Settings(), settings);
    QCOMPARE(port.CommPort(), commPort);
    QCOMPARE(port.Handshaking(), handshaking);
    QCOMPARE(mod.EchoOn, echo);
    QCOMPARE(failures.failed(), !recorded.isEmpty());
    QCOMPARE(failures.description(), recorded);
    // Restoring only sets properties; whatever the record holds, the port must still be closed
    // afterwards.
    QVERIFY(!port.PortOpen());
}

void TestPortSettings::restoreBoxLooksAsTheRulesSay()
{
    QVERIFY(m_env->writeStoreFile("[Properties]\nSettings=\"9600,n,9,1\"\n"));
    SettingsStore store;
    MSComm port;
    ModTarvel mod;
    FailureRecord failures;
    MessageBoxDriver::Answerer recorder;
    PortSettings::RestorePortSettings(port, PortSettings::channelSection(1), mod, failures, store, windowBox);
    // QCOMPARE leaves the function on a mismatch, so first() below is not called on an empty list.
    QCOMPARE(recorder.boxes().size(), 1);
    const MessageBoxDriver::Box box = recorder.boxes().first();
    QCOMPARE(box.caption, QStringLiteral("Velmora : ติดต่อทาง Serial Port"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(!box.text.isEmpty());
}

void TestPortSettings::hugeRejectedValueGivesReadableBox()
{
    // 1 << 20 is 1,048,576 nines, so an error text that quotes the value would be far too long for
    // a box.
    const QByteArray huge(1 << 20, '9');
    QVERIFY(m_env->writeStoreFile("[Properties]\nSettings=\"" + huge + ",n,8,1\"\n"));
    SettingsStore store;
    MSComm port;
    ModTarvel mod;
    FailureRecord failures;
    MessageBoxDriver::Answerer recorder;
    QCOMPARE(PortSettings::RestorePortSettings(port, PortSettings::channelSection(1), mod, failures, store, windowBox), PortSettings::Outcome::Stop);
    QCOMPARE(recorder.boxes().size(), 1);
    const QString text = recorder.boxes().first().text;
    // The limit is 1000 characters plus the ellipsis (U+2026) checked below. chopped(1) removes
    // that ellipsis, and the rest must be the beginning of the description in the failure record.
    QVERIFY2(text.size() <= 1001, qPrintable(QString::number(text.size())));
    QVERIFY(failures.description().startsWith(text.chopped(1)));
    QVERIFY(text.endsWith(QChar(0x2026)));
}

void TestPortSettings::rejectedSettingsStopsStartUp()
{
    QVERIFY(m_env->writeStoreFile("[Properties]\nSettings=\"fast\"\nCommPort=4\nHandshaking=1\nEcho=True\n"));
    SettingsStore store;
    StartUp start;
    MessageBoxDriver::Answerer recorder;
    start.run(store);
    // Exactly one box is expected: had start-up gone on, channel 2 would have read the same shared
    // record and raised a second one.
    QCOMPARE(recorder.texts(), QStringList { settingsRejection(QStringLiteral("fast")) });
    QVERIFY(!start.channel2Restored);
    QCOMPARE(start.port1.CommPort(), 1);
    QCOMPARE(start.port1.Handshaking(), 0);
    QCOMPARE(start.mod.EchoOn, false);
}

void TestPortSettings::rejectedNumberWithoutHandshakingIsSilentOnBothChannels()
{
    // No Handshaking key, so port 99 is refused without a box, and no channel sections, so both
    // channels read this shared record.
    QVERIFY(m_env->writeStoreFile("[Properties]\nSettings=\"4800,s,7,2\"\nCommPort=99\nEcho=True\n"));
    SettingsStore store;
    StartUp start;
    MessageBoxDriver::Answerer recorder;
    start.run(store);
    QVERIFY(recorder.boxes().isEmpty());
    QVERIFY(start.channel2Restored);
    for (MSComm *port : { &start.port1, &start.port2 }) {
        QCOMPARE(port->Settings(), QStringLiteral("4800,s,7,2"));
        QCOMPARE(port->CommPort(), 1);
    }
    QVERIFY(start.mod.EchoOn);
    // The rejected number was recorded during each restore; the enter() that ends run() has
    // cleared it.
    QVERIFY(!start.failures.failed());
}

// given is what the port is set to and settings what the file must hold: the parity letter is
// stored in lower case. The port numbers include both ends of the range, 1 and 16.
void TestPortSettings::save_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("settings");

    QTest::newRow("upper-case even") << QStringLiteral("9600,E,8,1") << 3 << 1 << true << QStringLiteral("9600,e,8,1");
    QTest::newRow("upper-case mark") << QStringLiteral("19200,M,7,2") << 16 << 3 << false
                                     << QStringLiteral("19200,m,7,2");
    QTest::newRow("lower-case kept") << QStringLiteral("110,o,5,1.5") << 1 << 0 << false
                                     << QStringLiteral("110,o,5,1.5");
}

void TestPortSettings::save()
{
    QFETCH(QString, given);
    QFETCH(int, commPort);
    QFETCH(int, handshaking);
    QFETCH(bool, echo);
    QFETCH(QString, settings);

    MSComm port;
    QVERIFY(port.setSettings(given));
    QVERIFY(port.setCommPort(commPort));
    QVERIFY(port.setHandshaking(handshaking));
    ModTarvel mod;
    mod.EchoOn = echo;
    SettingsStore store;
    PortSettings::SavePortSettings(port, PortSettings::channelSection(1), mod, store);

    // Read the file with a QSettings of our own: what any later run would find.
    QSettings file(m_env->storeFile(), QSettings::NativeFormat);
    // toString() on a list of several items gives an empty string, so this also fails if the
    // commas were written without quotes.
    QCOMPARE(file.value(QStringLiteral("Properties/Settings")).toString(), settings);
    QCOMPARE(file.value(QStringLiteral("Properties/CommPort")).toString(), QString::number(commPort));
    QCOMPARE(file.value(QStringLiteral("Properties/Handshaking")).toString(), QString::number(handshaking));
    QCOMPARE(file.value(QStringLiteral("Properties/Echo")).toString(),
             echo ? QStringLiteral("True") : QStringLiteral("False"));
}

void TestPortSettings::saveThenRestoreGivesEachPortItsOwnRecord()
{
    SettingsStore store;
    ModTarvel mod;
    MSComm channel1;
    QVERIFY(channel1.setCommPort(3));
    // Saved with echo still off. Each save writes the channel's own section and the shared
    // [Properties] record, so the second save below replaces the shared values but not those of
    // Channel1.
    PortSettings::SavePortSettings(channel1, PortSettings::channelSection(1), mod, store);
    MSComm channel2;
    QVERIFY(channel2.setCommPort(4));
    QVERIFY(channel2.setSettings(QStringLiteral("38400,O,7,2")));
    QVERIFY(channel2.setHandshaking(2));
    // Switched between the two saves, so the shared record ends with Echo True, which the start-up
    // below has to bring back.
    mod.EchoOn = true;
    PortSettings::SavePortSettings(channel2, PortSettings::channelSection(2), mod, store);

    // The shared record holds the last save, as it always has.
    QSettings file(m_env->storeFile(), QSettings::NativeFormat);
    QCOMPARE(file.value(QStringLiteral("Properties/CommPort")).toString(), QStringLiteral("4"));
    QCOMPARE(file.value(QStringLiteral("Channel1/CommPort")).toString(), QStringLiteral("3"));
    QCOMPARE(file.value(QStringLiteral("Channel2/Settings")).toString(), QStringLiteral("38400,o,7,2"));

    StartUp start;
    MessageBoxDriver::Answerer recorder;
    start.run(store);
    QVERIFY(recorder.boxes().isEmpty());
    // The shared record says port 4 by now, so 3 can only come from channel 1's own section.
    QCOMPARE(start.port1.CommPort(), 3);
    QCOMPARE(start.port1.Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(start.port1.Handshaking(), 0);
    QCOMPARE(start.port2.CommPort(), 4);
    QCOMPARE(start.port2.Settings(), QStringLiteral("38400,o,7,2"));
    QCOMPARE(start.port2.Handshaking(), 2);
    QVERIFY(start.mod.EchoOn);
}

void TestPortSettings::channelRecordOrShared_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<bool>("channel2Restored");
    QTest::addColumn<int>("port1");
    QTest::addColumn<QString>("settings1");
    QTest::addColumn<int>("port2");
    QTest::addColumn<QString>("settings2");
    QTest::addColumn<bool>("echo");
    const QString initial = QStringLiteral("9600,n,8,1");

    QTest::newRow("shared record only, as every older store")
        << QByteArray("[Properties]\nSettings=\"2400,e,7,1\"\nCommPort=3\nHandshaking=1\nEcho=True\n") << 0 << true
        << 3 << QStringLiteral("2400,e,7,1") << 3 << QStringLiteral("2400,e,7,1") << true;
    QTest::newRow("each channel its own")
        << QByteArray("[Properties]\nSettings=\"2400,e,7,1\"\nCommPort=2\nHandshaking=1\nEcho=False\n"
                      "[Channel1]\nSettings=\"19200,n,8,1\"\nCommPort=1\nHandshaking=0\n"
                      "[Channel2]\nSettings=\"2400,e,7,1\"\nCommPort=2\nHandshaking=1\n")
        << 0 << true << 1 << QStringLiteral("19200,n,8,1") << 2 << QStringLiteral("2400,e,7,1") << false;
    // A key the channel's own record lacks is not taken from the shared one.
    QTest::newRow("own record with the number only")
        << QByteArray("[Properties]\nSettings=\"2400,e,7,1\"\nCommPort=5\n[Channel1]\nCommPort=6\n") << 0 << true
        << 6 << initial << 5 << QStringLiteral("2400,e,7,1") << false;
    // Both channel sections exist here but hold only OpenAtStart. They do not count as records, so
    // both ports take number 4 from the shared one.
    QTest::newRow("the open-at-start flag alone is no record")
        << QByteArray("[Properties]\nCommPort=4\n[Channel1]\nOpenAtStart=True\n[Channel2]\nOpenAtStart=False\n")
        << 0 << true << 4 << initial << 4 << initial << false;
    // Channel1's own Echo=False is ignored in favour of the shared True. Channel 2 has no section
    // and the shared record has no CommPort, so it stays at port 1.
    QTest::newRow("echo comes from the shared record")
        << QByteArray("[Properties]\nEcho=True\n[Channel1]\nCommPort=2\nEcho=False\n") << 0 << true << 2 << initial
        << 1 << initial << true;
    // A bad own record does not fall back to the shared one, although that is valid. Channel 1
    // stops start-up with one box, so port 3 is not applied and channel 2 keeps its initial
    // settings.
    QTest::newRow("own record rejected: box, stop")
        << QByteArray("[Properties]\nSettings=\"2400,e,7,1\"\n[Channel1]\nSettings=\"fast\"\nCommPort=3\n") << 1
        << false << 1 << initial << 1 << initial << false;
}

void TestPortSettings::channelRecordOrShared()
{
    QFETCH(QByteArray, file);
    QFETCH(int, boxes);
    QFETCH(bool, channel2Restored);
    QFETCH(int, port1);
    QFETCH(QString, settings1);
    QFETCH(int, port2);
    QFETCH(QString, settings2);
    QFETCH(bool, echo);
    QVERIFY(m_env->writeStoreFile(file));
    SettingsStore store;
    StartUp start;
    MessageBoxDriver::Answerer recorder;
    start.run(store);
    QCOMPARE(recorder.count(), boxes);
    QCOMPARE(start.channel2Restored, channel2Restored);
    QCOMPARE(start.port1.CommPort(), port1);
    QCOMPARE(start.port1.Settings(), settings1);
    QCOMPARE(start.port2.CommPort(), port2);
    QCOMPARE(start.port2.Settings(), settings2);
    QCOMPARE(start.mod.EchoOn, echo);
}

void TestPortSettings::openAtStartFlag_data()
{
    QTest::addColumn<QByteArray>("value"); // empty: the key is absent
    QTest::addColumn<bool>("open");
    QTest::newRow("absent") << QByteArray() << false;
    QTest::newRow("True") << QByteArray("True") << true;
    QTest::newRow("False") << QByteArray("False") << false;
    QTest::newRow("not a flag") << QByteArray("sometimes") << false;
}

void TestPortSettings::openAtStartFlag()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, open);
    // For the absent case the section is still written, with another key in it, so that only the
    // flag is missing.
    QVERIFY(m_env->writeStoreFile(value.isEmpty() ? QByteArray("[Channel1]\nCommPort=1\n")
                                                  : "[Channel1]\nOpenAtStart=" + value + "\n"));
    SettingsStore store;
    QCOMPARE(PortSettings::openAtStart(store, PortSettings::channelSection(1)), open);
    // No row has a Channel2 section, so its flag reads false. Setting it must then change channel
    // 2 alone, which the last line checks by reading channel 1 again.
    QVERIFY(!PortSettings::openAtStart(store, PortSettings::channelSection(2)));
    PortSettings::setOpenAtStart(store, PortSettings::channelSection(2), true);
    QVERIFY(PortSettings::openAtStart(store, PortSettings::channelSection(2)));
    QCOMPARE(PortSettings::openAtStart(store, PortSettings::channelSection(1)), open);
}

// The rows carry no expected values, because garbageStore() checks only what must hold for every
// file: at most one box, and ports left in a valid state.
void TestPortSettings::garbageStore_data()
{
    QTest::addColumn<QByteArray>("file");

    static const char binary[] = "\x00\xff\xfe[\x01]\n=\x80\x81\n[Properties\n";
    // The length is passed explicitly because the data begins with a zero byte, where a plain C
    // string would end. The 1 taken off is the literal's own terminator.
    QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1);
    QTest::newRow("huge settings") << "[Properties]\nSettings=" + QByteArray(1 << 20, '9') + ",n,8,1\n";
    // Both integers are beyond 64 bits, and 1e999 is beyond the range of a double, so each
    // conversion has to cope with a number it cannot hold.
    QTest::newRow("huge numbers") << QByteArray("[Properties]\nCommPort=99999999999999999999999999\n"
                                                "Handshaking=-99999999999999999999\nEcho=1e999\n");
    QTest::newRow("negative numbers") << QByteArray("[Properties]\nCommPort=-3\nHandshaking=-1\nEcho=-0\n");
    QTest::newRow("unquoted lists everywhere")
        << QByteArray("[Properties]\nSettings=9600,n,8\nCommPort=1,2\nHandshaking=0,1\nEcho=True,False\n");
    // These are the @ forms in which QSettings writes values that are not plain strings, so a key
    // may come back as another type or as no value.
    QTest::newRow("variant syntax") << QByteArray("[Properties]\nSettings=@Rect(1 2 3 4)\nCommPort=@Variant(\\0\\0)\n"
                                                  "Handshaking=@ByteArray(\\xff)\nEcho=@Invalid()\n");
    QTest::newRow("missing sections") << QByteArray("CommPort=3\n[]\n=\n[Ports]\nCom1=\n");
    QTest::newRow("duplicated keys") << QByteArray("[Properties]\nCommPort=2\nCommPort=x\nCommPort=3\n");
    QTest::newRow("escapes") << QByteArray("[Properties]\nSettings=\"\\x0000\\n,\\t\"\nCommPort=\\\n");
    QTest::newRow("nested groups") << QByteArray("[Properties/Settings]\nCommPort=2\n[Properties]\nSettings/x=1\n");
}

void TestPortSettings::garbageStore()
{
    QFETCH(QByteArray, file);
    QVERIFY(m_env->writeStoreFile(file));
    SettingsStore store;
    StartUp start;
    MessageBoxDriver::Answerer recorder;
    start.run(store);
    // A box comes with a stop, and a stop on channel 1 keeps channel 2 from being restored, so a
    // single start-up can never show two.
    QVERIFY2(recorder.boxes().size() <= 1, qPrintable(recorder.texts().join(QLatin1Char('|'))));
    // Whatever the file held, the ports are left in a state they accept.
    for (MSComm *port : { &start.port1, &start.port2 }) {
        QVERIFY(MSComm::parseSettings(port->Settings()));
        QVERIFY(port->CommPort() >= 1 && port->CommPort() <= 16);
        QVERIFY(port->Handshaking() >= 0 && port->Handshaking() <= 3);
    }
}

void TestPortSettings::randomGarbageStore()
{
    // A fixed seed, so a failure repeats; the seed and the file are printed with it.
    const quint32 seed = 20240601;
    // Every file is built from this one sequence, so adding, removing or reordering a draw changes
    // all the files that follow, even with the same seed.
    QRandomGenerator random(seed);
    // The empty name gives lines that begin with the equals sign.
    const QByteArray keys[] = { "Settings", "CommPort", "Handshaking", "Echo", "Com1", "" };
    // The fragments lean towards what the INI syntax treats specially, mixed with parts of valid
    // values. 65536 and 2147483648 are one above the largest unsigned 16-bit and signed 32-bit
    // numbers.
    const QByteArray pieces[] = { "9600", ",", "n", "8", "1.5", "-", "True", "\"", "\\", "@", "(", "\n", "=", "[",
                                  "]", "Properties", "Ports", " ", "\x00", "\xff", "65536", "2147483648" };
    for (int round = 0; round < 150; ++round) {
        QByteArray file;
        // The upper bound is exclusive, so a file is made of 1 to 11 pieces of this kind.
        const int lines = random.bounded(1, 12);
        for (int l = 0; l < lines; ++l) {
            // The draw is 0 to 3 and both 2 and 3 reach the default, so about half of the lines
            // are key lines, a quarter section headers and a quarter raw bytes.
            switch (random.bounded(4)) {
            case 0:
                file += "[Properties]\n";
                break;
            case 1:
                // The count is drawn once, in the loop's initialiser, and gives 0 to 39 bytes of
                // any value, line breaks and zeros included.
                for (int i = random.bounded(40); i > 0; --i)
                    file += char(random.bounded(256));
                file += '\n';
                break;
            default:
                // The casts select the int overload of bounded(). Up to 7 fragments follow the
                // equals sign, and one of them may be a line break that cuts the line short.
                file += keys[random.bounded(int(std::size(keys)))] + '=';
                for (int i = random.bounded(8); i > 0; --i)
                    file += pieces[random.bounded(int(std::size(pieces)))];
                file += '\n';
            }
        }
        // init() runs once for the whole function, not once per round, so a round is not preceded
        // by clearStore().
        QVERIFY(m_env->writeStoreFile(file));
        SettingsStore store;
        StartUp start;
        MessageBoxDriver::Answerer recorder;
        start.run(store);
        // The file is printed in hex because it may hold zeros and control characters; decoding it
        // gives the exact bytes for a row in garbageStore_data().
        QVERIFY2(recorder.boxes().size() <= 1,
                 qPrintable(QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(QString::fromLatin1(file.toHex()))));
        QVERIFY(MSComm::parseSettings(start.port1.Settings()));
    }
}

// Supplies main() with the application object that the message boxes need. The moc include after
// it is required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestPortSettings)
#include "tst_portsettings.moc"
