// The store as a file on disk: what Qt writes, what a user writes by hand, the port
// mapping and the capture folder.
#include "settingsstore.h"

#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {
// The system's own name of a port number, which an unmapped port opens.
QString systemName(int portNumber)
{
#ifdef Q_OS_WIN
    // Windows counts its ports from one, as the store does, so port 1 is COM1.
    return QStringLiteral("COM%1").arg(portNumber);
#else
    // The ttyS devices count from zero: port 1 is /dev/ttyS0 and port 16 is /dev/ttyS15.
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}
}

// Qt Test runs initTestCase once, then init before each test function and each data row, so a test
// begins with a cleared store. A slot ending in _data supplies the rows for the slot of the same
// name. The stores are made without arguments, and what they find is prepared through m_env.
class TestSettingsStore : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void storeLivesUnderTheTitle();
    void readsHandWrittenValues_data();
    void readsHandWrittenValues();
    void writtenValueReadsBack_data();
    void writtenValueReadsBack();
    void missingKeyGivesDefault();
    void deviceForPort_data();
    void deviceForPort();
    void clearingMappingRestoresPlatformName();
    void listenerIdleLimit_data();
    void listenerIdleLimit();
    void captureFolder();

private:
    // Null until initTestCase fills it; init and the tests use it unchecked.
    std::unique_ptr<TestEnvironment> m_env;
};

void TestSettingsStore::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // A failure here makes Qt Test skip the test functions, so none runs without a valid
    // environment.
    QVERIFY(m_env->isValid());
}

void TestSettingsStore::init()
{
    // Rows with an empty file column rely on this: they write nothing and must not see the row
    // before.
    m_env->clearStore();
}

void TestSettingsStore::storeLivesUnderTheTitle()
{
    SettingsStore store;
    QCOMPARE(store.fileName(), m_env->storeFile());
    QVERIFY(store.write(QStringLiteral("Properties"), QStringLiteral("Echo"), QStringLiteral("True")));
#ifdef Q_OS_WIN
    // HKCU\Software\Velmora\<title>\<section>, as other programs at the desk find it.
    QCOMPARE(store.fileName(), QStringLiteral("\\HKEY_CURRENT_USER\\Software\\Velmora\\Velmora : ติดต่อทาง Serial Port"));
    // The size goes in as bytes, not characters. RegGetValueW ends the string with a null, which
    // fromWCharArray needs to find its end, and RRF_RT_REG_SZ makes the call fail for a value that
    // is not a plain string.
    wchar_t value[16] = {};
    DWORD bytes = sizeof value;
    const std::wstring key = QStringLiteral("Software\\Velmora\\Velmora : ติดต่อทาง Serial Port\\Properties").toStdWString();
    QCOMPARE(::RegGetValueW(HKEY_CURRENT_USER, key.c_str(), L"Echo", RRF_RT_REG_SZ, nullptr, value, &bytes),
             LSTATUS(ERROR_SUCCESS));
    QCOMPARE(QString::fromWCharArray(value), QStringLiteral("True"));
#else
    // The store is still alive here, so the value must reach the disk in write() and not only when
    // the store is destroyed.
    QVERIFY(QFileInfo::exists(m_env->storeFile()));
#endif
}

void TestSettingsStore::readsHandWrittenValues_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("expected");

    QTest::newRow("quoted") << QByteArray("[Properties]\nSettings=\"9600,n,8,1\"\n") << QStringLiteral("9600,n,8,1");
    // Qt's INI format takes unquoted commas as a list, here of four items; the store must give
    // them back as the one string 9600,n,8,1.
    QTest::newRow("unquoted list") << QByteArray("[Properties]\nSettings=9600,n,8,1\n") << QStringLiteral("9600,n,8,1");
    QTest::newRow("unquoted with 1.5") << QByteArray("[Properties]\nSettings=19200,e,5,1.5\n")
                                       << QStringLiteral("19200,e,5,1.5");
    QTest::newRow("plain word") << QByteArray("[Properties]\nSettings=True\n") << QStringLiteral("True");
    // QCOMPARE treats a null and an empty QString as equal, so either one passes.
    QTest::newRow("empty value") << QByteArray("[Properties]\nSettings=\n") << QString();
    // The carriage return must not end up in the value.
    QTest::newRow("windows line ends") << QByteArray("[Properties]\r\nSettings=\"2400,o,7,2\"\r\n")
                                       << QStringLiteral("2400,o,7,2");
}

void TestSettingsStore::readsHandWrittenValues()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, expected);
    // The file is in place before the store is made, so each row tests a first read.
    QVERIFY(m_env->writeStoreFile(file));
    SettingsStore store;
    QCOMPARE(store.read(QStringLiteral("Properties"), QStringLiteral("Settings")), expected);
}

void TestSettingsStore::writtenValueReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("settings string") << QStringLiteral("9600,n,8,1");
    QTest::newRow("number") << QStringLiteral("3");
    QTest::newRow("word") << QStringLiteral("False");
    // The blanks at both ends must survive as well as the comma and the Thai letters.
    QTest::newRow("blanks and Thai") << QStringLiteral(" ติดต่อ , x ");
}

void TestSettingsStore::writtenValueReadsBack()
{
    QFETCH(QString, value);
    SettingsStore writer;
    QVERIFY(writer.write(QStringLiteral("Properties"), QStringLiteral("Settings"), value));
    // A second store reads the value, so it cannot come from something the writer object merely
    // remembers.
    SettingsStore reader;
    QCOMPARE(reader.read(QStringLiteral("Properties"), QStringLiteral("Settings")), value);
#ifndef Q_OS_WIN
    // Qt quotes a value with commas, so it never comes back as a list.
    if (value.contains(QLatin1Char(','))) {
        QFile f(m_env->storeFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll().contains('"'));
    }
#endif
}

void TestSettingsStore::missingKeyGivesDefault()
{
    SettingsStore store;
    QCOMPARE(store.read(QStringLiteral("Properties"), QStringLiteral("CommPort")), QString());
    QCOMPARE(store.read(QStringLiteral("Properties"), QStringLiteral("CommPort"), QStringLiteral("x")),
             QStringLiteral("x"));
    // Same key, other section: an answer of 4 would mean the section was ignored.
    QVERIFY(m_env->writeStoreFile("[Other]\nCommPort=4\n"));
    QCOMPARE(store.read(QStringLiteral("Properties"), QStringLiteral("CommPort")), QString());
}

void TestSettingsStore::deviceForPort_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("device");

    QTest::newRow("unmapped 1") << QByteArray() << 1 << systemName(1);
    QTest::newRow("unmapped 16") << QByteArray() << 16 << systemName(16);
    QTest::newRow("mapped") << QByteArray("[Ports]\nCom3=/dev/ttyUSB0\n") << 3 << QStringLiteral("/dev/ttyUSB0");
    // A mapping for port 3 must leave port 4 with its system name.
    QTest::newRow("other port mapped") << QByteArray("[Ports]\nCom3=/dev/ttyUSB0\n") << 4 << systemName(4);
    // An empty mapping counts as none, so port 2 opens COM2 or /dev/ttyS1.
    QTest::newRow("mapped empty") << QByteArray("[Ports]\nCom2=\n") << 2 << systemName(2);
    QTest::newRow("by-id link") << QByteArray("[Ports]\nCom1=/dev/serial/by-id/usb-FTDI_A1-if00-port0\n") << 1
                                << QStringLiteral("/dev/serial/by-id/usb-FTDI_A1-if00-port0");
}

void TestSettingsStore::deviceForPort()
{
    QFETCH(QByteArray, file);
    QFETCH(int, port);
    QFETCH(QString, device);
    // An empty column means no file at all, which leaves the store as init cleared it.
    if (!file.isEmpty())
        QVERIFY(m_env->writeStoreFile(file));
    SettingsStore store;
    QCOMPARE(store.deviceForPort(port), device);
}

void TestSettingsStore::listenerIdleLimit_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<qint64>("milliseconds");
    // 5 * 60 * 1000 = 300000; the store holds seconds and the method returns milliseconds.
    QTest::newRow("missing: five minutes") << QByteArray() << qint64(300000);
    QTest::newRow("seconds given") << QByteArray("[Ports]\nListenerIdle=45\n") << qint64(45000);
    QTest::newRow("0: never") << QByteArray("[Ports]\nListenerIdle=0\n") << qint64(0);
    QTest::newRow("negative: the default") << QByteArray("[Ports]\nListenerIdle=-3\n") << qint64(300000);
    // The 5 in front must not be taken as five seconds.
    QTest::newRow("not a number: the default") << QByteArray("[Ports]\nListenerIdle=5m\n") << qint64(300000);
    // The cap is 366 * 24 * 3600 * 1000 = 31622400000 ms, too big for 32 bits, hence the LL and
    // the qint64 column. The number in the file does not fit in 32 bits either, yet it must give
    // the cap and not the default.
    QTest::newRow("huge: a year at most") << QByteArray("[Ports]\nListenerIdle=99999999999999\n")
                                           << qint64(366LL * 24 * 3600 * 1000);
}

void TestSettingsStore::listenerIdleLimit()
{
    QFETCH(QByteArray, file);
    QFETCH(qint64, milliseconds);
    if (!file.isEmpty())
        QVERIFY(m_env->writeStoreFile(file));
    QCOMPARE(SettingsStore().listenerIdleLimit(), milliseconds);
}

void TestSettingsStore::clearingMappingRestoresPlatformName()
{
    SettingsStore store;
    store.setDeviceForPort(5, QStringLiteral("/dev/pts/9"));
    QCOMPARE(store.deviceForPort(5), QStringLiteral("/dev/pts/9"));
    // A name of blanks only clears the mapping, just as an empty one would.
    store.setDeviceForPort(5, QStringLiteral("  "));
    QCOMPARE(store.deviceForPort(5), systemName(5));
    // Getting the fallback back shows that neither the old path nor the blanks are left under
    // Com5.
    QCOMPARE(store.read(QStringLiteral("Ports"), QStringLiteral("Com5"), QStringLiteral("gone")),
             QStringLiteral("gone"));
}

void TestSettingsStore::captureFolder()
{
    SettingsStore store;
#ifdef Q_OS_WIN
    // The day files stay where programs at the desks read them; Wine lets anyone write there.
    const QString defaultFolder = QStringLiteral("C:\\");
#else
    // Made when missing.
    const QString defaultFolder = m_env->dataHome() + QStringLiteral("/tarvel");
    // Removed first, so the isDir check below proves that captureFolder() made the folder.
    QDir(defaultFolder).removeRecursively();
#endif
    QCOMPARE(store.captureFolder().folder, defaultFolder);
    // The notice stays empty when the default folder can be used.
    QCOMPARE(store.captureFolder().notice, QString());
    QVERIFY(QFileInfo(defaultFolder).isDir());

    // The path is two levels below the root and is not made here, so the store has to create it.
    const QString chosen = m_env->root() + QStringLiteral("/elsewhere/c");
    m_env->setCaptureFolder(chosen);
    // The same store object must pick up a folder that was set after it was made.
    QCOMPARE(store.captureFolder().folder, chosen);
    QVERIFY(QFileInfo(chosen).isDir());
}

// The moc include that follows is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestSettingsStore)
#include "tst_settingsstore.moc"
