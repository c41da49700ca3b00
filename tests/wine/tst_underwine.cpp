// The Windows build under wine, driven from Linux: tarvel.exe with COM1 on a pseudo-terminal,
// capturing in event-driven mode byte for byte, a pulled device coming back, a second copy
// refused, a tcp:// channel, the command line, and the installer's round trip.
#include "ptypair.h"
#include "testfiles.h"
#include "wineprefix.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

namespace {
constexpr int kWait = 60000; // milliseconds; a wine start on a machine busy with builds
constexpr char kProbe = '~';
const QString kStore = QStringLiteral("HKEY_CURRENT_USER\\Software\\Velmora");
const QString kStoreApp = kStore + QStringLiteral("\\Velmora : ติดต่อทาง Serial Port");
const QString kUninstallKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\tarvel");

// Call records as a phone system prints them and then every other byte value once. None is a
// CR or LF, which the capture adds after each chunk, nor the probe.
QByteArray records()
{
    QByteArray out;
    for (int i = 0; i < 200; ++i)
        out += QStringLiteral("%1 12/26 08:%2 EXT%3 CO%4 00:%5:%6 0812345%7 ")
                   .arg(i, 4, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(200 + i % 50)
                   .arg(i % 8 + 1, 2, 10, QLatin1Char('0'))
                   .arg(i % 10, 2, 10, QLatin1Char('0'))
                   .arg(i * 7 % 60, 2, 10, QLatin1Char('0'))
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .toLatin1();
    return out + everyByteBut(QByteArray(1, kProbe));
}

// What the day file holds without the line break the capture writes after each chunk.
QByteArray payload(QByteArray dayFile)
{
    return dayFile.replace("\r\n", "");
}
}

class TestUnderWine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void commandLine_data();
    void commandLine();
    void capturesFromComPort();
    void pulledDeviceComesBack();
    void typedKeysGoOut();
    void secondCopyIsRefused();
    void tcpChannelCaptures();
    void installerRoundTrip_data();
    void installerRoundTrip();

private:
    QString exe() const { return m_dist + QStringLiteral("/tarvel.exe"); }
    // C:\MMDDYY.txt, the default capture folder's day file.
    QString dayFile() const;
    bool pointCom1At(const PtyPair &pty);
    // Channel 1 on Com1, opened at start; `com1` puts a device behind Com1 in the store.
    bool openChannel1AtStart(const QString &com1 = QString());
    QProcess *startProgram(const QStringList &arguments = {},
                           QProcess::ProcessChannelMode channels = QProcess::MergedChannels,
                           const QProcessEnvironment &environment = {});
    // Writes the probe into the pty until the day file has it: then the port is open and set.
    bool probeUntilCaptured(PtyPair &pty, char probe = kProbe);

    QString m_dist;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WinePrefix> m_wine;
    QString m_com1Link;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

QString TestUnderWine::dayFile() const
{
    return m_wine->cDrive() + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("MMddyy"))
        + QStringLiteral(".txt");
}

bool TestUnderWine::pointCom1At(const PtyPair &pty)
{
    QFile::remove(m_com1Link);
    return QFile::link(pty.slavePath(), m_com1Link);
}

bool TestUnderWine::openChannel1AtStart(const QString &com1)
{
    QString body = QLatin1Char('[') + kStoreApp + QStringLiteral("\\Channel1]\n"
                                                                 "\"CommPort\"=\"1\"\n"
                                                                 "\"Settings\"=\"9600,n,8,1\"\n"
                                                                 "\"Handshaking\"=\"0\"\n"
                                                                 "\"OpenAtStart\"=\"True\"\n");
    if (!com1.isEmpty())
        body += QStringLiteral("\n[") + kStoreApp + QStringLiteral("\\Ports]\n\"Com1\"=\"") + com1
            + QStringLiteral("\"\n");
    return m_wine->importRegistry(body);
}

QProcess *TestUnderWine::startProgram(const QStringList &arguments, QProcess::ProcessChannelMode channels,
                                      const QProcessEnvironment &environment)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment.isEmpty() ? m_wine->environment() : environment);
    process->setProcessChannelMode(channels);
    process->start(m_wine->wine(), QStringList{ exe() } + arguments);
    m_programs.push_back(std::move(process));
    return m_programs.back().get();
}

bool TestUnderWine::probeUntilCaptured(PtyPair &pty, char probe)
{
    return QTest::qWaitFor([&] { return pty.write(QByteArray(1, probe)) && fileBytes(dayFile()).contains(probe); },
                           kWait);
}

void TestUnderWine::initTestCase()
{
    m_dist = qEnvironmentVariable("TARVEL_WINDOWS_DIST");
    if (m_dist.isEmpty())
        QSKIP("no Windows build to drive: scripts/windows/test.sh names one in TARVEL_WINDOWS_DIST");
    QVERIFY2(QFileInfo::exists(exe()), qPrintable(exe()));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_wine = std::make_unique<WinePrefix>(m_dir->filePath(QStringLiteral("prefix")));
    QVERIFY2(m_wine->create(), qPrintable(m_wine->error()));
    // COM1 names a link the tests point at a pseudo-terminal of their own; wine reads the
    // mapping when it starts.
    m_com1Link = m_dir->filePath(QStringLiteral("com1"));
    QVERIFY(m_wine->importRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n\"COM1\"=\"")
                                   + m_com1Link + QStringLiteral("\"\n")));
    m_wine->stopAll();
}

void TestUnderWine::cleanup()
{
    if (!m_wine)
        return;
    m_wine->stopAll();
    for (auto &program : m_programs) {
        program->waitForFinished();
        // What the program said is the one trace of why a case failed.
        if (QTest::currentTestFailed())
            qWarning("%s said: %s", qPrintable(program->arguments().join(QLatin1Char(' '))), program->readAll().constData());
    }
    m_programs.clear();
    m_wine->deleteRegistryKey(kStore);
    const QDir c(m_wine->cDrive());
    for (const QString &name : c.entryList({ QStringLiteral("??????.txt"), QStringLiteral("test2.txt") }, QDir::Files))
        QVERIFY(QFile::remove(c.filePath(name)));
}

void TestUnderWine::cleanupTestCase()
{
    if (m_wine)
        m_wine->stopAll();
}

void TestUnderWine::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // stdout begins with this
    QTest::addColumn<QString>("err"); // stderr begins with this

    QTest::newRow("--version") << QStringList{ QStringLiteral("--version") } << 0 << QStringLiteral("tarvel 1.0\n")
                               << QString();
    QTest::newRow("--help") << QStringList{ QStringLiteral("--help") } << 0 << QStringLiteral("Usage: tarvel [options]")
                            << QString();
    QTest::newRow("unknown option") << QStringList{ QStringLiteral("--bogus") } << 2 << QString()
                                    << QStringLiteral("tarvel: Unknown option 'bogus'.\n");
}

// A window program that still answers in the console it was started from.
void TestUnderWine::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);

    QProcess *program = startProgram(arguments, QProcess::SeparateChannels);
    QVERIFY(program->waitForFinished(kWait));
    QCOMPARE(program->exitCode(), status);
    const QString stdOut = QString::fromLocal8Bit(program->readAllStandardOutput()).remove(QLatin1Char('\r'));
    const QString stdErr = QString::fromLocal8Bit(program->readAllStandardError()).remove(QLatin1Char('\r'));
    QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.startsWith(out), qPrintable(stdOut));
    if (!err.isEmpty())
        QVERIFY2(stdErr.contains(err), qPrintable(stdErr));
}

// Opened at start from the stored record, in event-driven mode: every byte into the day file.
void TestUnderWine::capturesFromComPort()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    QVERIFY(pointCom1At(pty));
    QVERIFY(openChannel1AtStart());
    startProgram();
    QVERIFY2(probeUntilCaptured(pty), fileBytes(dayFile()).constData());

    const QByteArray sent = records();
    QVERIFY(pty.write(sent));
    QTRY_VERIFY_WITH_TIMEOUT(payload(fileBytes(dayFile())).endsWith(sent), kWait);
    const QByteArray file = fileBytes(dayFile());
    const QByteArray bytes = payload(file);
    QCOMPARE(bytes.left(bytes.size() - sent.size()), QByteArray(bytes.size() - sent.size(), kProbe));
    QVERIFY(file.endsWith("\r\n"));
}

// The pty's far end closes as a pulled adapter does; a new one behind the same name is
// reopened and captured from.
void TestUnderWine::pulledDeviceComesBack()
{
    auto first = std::make_unique<PtyPair>();
    QVERIFY(first->isValid());
    QVERIFY(pointCom1At(*first));
    QVERIFY(openChannel1AtStart());
    startProgram();
    QVERIFY(probeUntilCaptured(*first));

    first->closeMaster();
    PtyPair second;
    QVERIFY(second.isValid());
    QVERIFY(pointCom1At(second));
    first.reset();
    QVERIFY2(probeUntilCaptured(second, '#'), fileBytes(dayFile()).constData());
    const QByteArray sent = records().replace('#', '+');
    QVERIFY(second.write(sent));
    QTRY_VERIFY_WITH_TIMEOUT(payload(fileBytes(dayFile())).endsWith(sent), kWait);
}

// Keys typed into channel 1's box on a real (virtual) X display, through wine's keyboard
// input and Qt's Windows platform, leave by the port.
void TestUnderWine::typedKeysGoOut()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("needs Xvfb and xdotool to type into the window");
    QProcess display;
    display.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1024x768x24"),
                                            QStringLiteral("-nolisten"), QStringLiteral("tcp") });
    QVERIFY(QTest::qWaitFor([&] { return display.canReadLine() || display.state() == QProcess::NotRunning; }, kWait));
    const QString name = QLatin1Char(':') + QString::fromLatin1(display.readLine().trimmed());
    QVERIFY2(name.size() > 1, display.readAllStandardError().constData());
    QProcessEnvironment onDisplay = m_wine->environment(false);
    onDisplay.insert(QStringLiteral("DISPLAY"), name);
    QByteArray said;
    const auto xdotool = [&](const QStringList &arguments) {
        QProcess tool;
        tool.setProcessEnvironment(onDisplay);
        tool.start(QStringLiteral("xdotool"), arguments);
        const bool ok = tool.waitForFinished(kWait) && tool.exitCode() == 0;
        said = tool.readAllStandardOutput().trimmed() + tool.readAllStandardError();
        return ok;
    };

    PtyPair pty;
    QVERIFY(pty.isValid());
    QVERIFY(pointCom1At(pty));
    QVERIFY(openChannel1AtStart());
    // Wine's desktop process takes its display from the first program of a session.
    m_wine->stopAll();
    startProgram({}, QProcess::MergedChannels, onDisplay);
    QVERIFY(probeUntilCaptured(pty));
    QVERIFY2(xdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--name"),
                       QStringLiteral("^Communication Serial Port$") }),
             said.constData());
    const QString window = QString::fromLatin1(said.split('\n').constFirst());
    // A click into channel 1's box, where the window's fixed layout puts it.
    QVERIFY2(xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("250"),
                       QStringLiteral("140"), QStringLiteral("click"), QStringLiteral("1") }),
             said.constData());
    const QByteArray typed = "ATDT 0812345678";
    QVERIFY2(xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QString::fromLatin1(typed) }),
             said.constData());
    QCOMPARE(pty.read(typed.size(), kWait), typed);
    m_wine->stopAll();
    display.terminate();
    QVERIFY(display.waitForFinished(kWait));
}

void TestUnderWine::secondCopyIsRefused()
{
    QProcess *first = startProgram();
    // The day check makes the day file within a second of the start.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dayFile()), kWait);
    QProcess *second = startProgram();
    QVERIFY(second->waitForStarted(kWait));
    // It says so on standard error too, then waits for its box to be answered, which
    // nobody can offscreen: the box is the Linux tests'.
    QByteArray said;
    QVERIFY(QTest::qWaitFor([&] {
        said += second->readAll();
        return said.contains("tarvel: The program is already running.") || second->state() != QProcess::Running;
    }, kWait));
    QVERIFY2(said.contains("tarvel: The program is already running."), said.constData());
    QCOMPARE(first->state(), QProcess::Running);
}

void TestUnderWine::tcpChannelCaptures()
{
    QTcpServer phoneSystem;
    QVERIFY(phoneSystem.listen(QHostAddress::LocalHost));
    QVERIFY(openChannel1AtStart(QStringLiteral("tcp://127.0.0.1:%1").arg(phoneSystem.serverPort())));
    startProgram();
    QVERIFY(phoneSystem.waitForNewConnection(kWait));
    std::unique_ptr<QTcpSocket> peer(phoneSystem.nextPendingConnection());
    // As on the serial port, from the first byte the day file has on.
    QVERIFY(QTest::qWaitFor([&] { return peer->write(QByteArray(1, kProbe)) == 1 && fileBytes(dayFile()).contains(kProbe); },
                            kWait));
    const QByteArray sent = records();
    QCOMPARE(peer->write(sent), sent.size());
    QTRY_VERIFY_WITH_TIMEOUT(payload(fileBytes(dayFile())).endsWith(sent), kWait);
    const QByteArray file = payload(fileBytes(dayFile()));
    QCOMPARE(file.left(file.size() - sent.size()), QByteArray(file.size() - sent.size(), kProbe));
}

void TestUnderWine::installerRoundTrip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("startup");
    QTest::newRow("default") << QStringList{ QStringLiteral("/S") } << false;
    QTest::newRow("with Windows") << QStringList{ QStringLiteral("/S"), QStringLiteral("/STARTUP") } << true;
}

// A silent install puts the program, its Start menu entry and its uninstaller in place; the
// uninstaller takes all of it away again.
void TestUnderWine::installerRoundTrip()
{
    QFETCH(QStringList, options);
    QFETCH(bool, startup);

    const QStringList setups = QDir(m_dist).entryList({ QStringLiteral("tarvel-*-setup.exe") });
    QCOMPARE(setups.size(), 1);
    const QString folder = m_wine->cDrive() + QStringLiteral("/Program Files/tarvel");
    const QString menu = m_wine->cDrive() + QStringLiteral("/ProgramData/Microsoft/Windows/Start Menu/Programs");
    const QString entry = menu + QStringLiteral("/tarvel.lnk");
    const QString startupEntry = menu + QStringLiteral("/StartUp/tarvel.lnk");

    QCOMPARE(m_wine->run(QStringList{ m_dist + QLatin1Char('/') + setups.first() } + options), 0);
    m_wine->waitForAll();
    QCOMPARE(fileBytes(folder + QStringLiteral("/tarvel.exe")), fileBytes(exe()));
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/README.txt")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/LICENSES")).isDir());
    QVERIFY(QFileInfo::exists(folder + QStringLiteral("/uninstall.exe")));
    QVERIFY(QFileInfo::exists(entry));
    QCOMPARE(QFileInfo::exists(startupEntry), startup);
    QVERIFY(m_wine->hasRegistryKey(kUninstallKey));

    QCOMPARE(m_wine->run({ QStringLiteral("C:\\Program Files\\tarvel\\uninstall.exe"), QStringLiteral("/S") }), 0);
    // The uninstaller runs from a copy of itself and returns at once.
    m_wine->waitForAll();
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!QFileInfo::exists(entry));
    QVERIFY(!QFileInfo::exists(startupEntry));
    QVERIFY(!m_wine->hasRegistryKey(kUninstallKey));
}

QTEST_GUILESS_MAIN(TestUnderWine)
#include "tst_underwine.moc"
