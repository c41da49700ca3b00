// The capture service of the Windows build under wine, driven from Linux: installed by the
// installer's component, capturing COM1 (a pseudo-terminal) byte for byte, started again by
// the service manager after a "reboot", stopped by the service manager without losing what
// was just sent, and uninstalled with the day files left; run in a console, Ctrl+C stops it
// the same way. Its viewers' pipe serves a viewer the records byte for byte, and the window
// attaches to it by itself.
#include "ptypair.h"
#include "testfiles.h"
#include "wineprefix.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

namespace {
constexpr int kWait = 60000; // milliseconds; a wine start on a machine busy with builds
constexpr char kProbe = '~';
const QString kService = QStringLiteral("tarvel-capture");
const QString kServiceKey = QStringLiteral("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Services\\tarvel-capture");
const QString kInstalledExe = QStringLiteral("C:\\Program Files\\tarvel\\tarvel-capture.exe");
const QString kViewers = QStringLiteral("tarvel-capture-viewers");

// Call records as a phone system prints them, a batch each, and every other byte value once.
// None is a CR or LF, which the capture adds after each chunk, nor the probe.
QByteArray records(int batch)
{
    QByteArray out;
    for (int i = 0; i < 100; ++i)
        out += QStringLiteral("%1 %2 12/26 08:%3 EXT%4 0812345%5 ")
                   .arg(batch)
                   .arg(i, 4, 10, QLatin1Char('0'))
                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                   .arg(200 + i % 50)
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .toLatin1();
    return out + everyByteBut(QByteArray(1, kProbe));
}
}

class TestServiceUnderWine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void serviceOptionNeedsTheManager();
    void installedAsService();
    void capturesByteForByte();
    void viewerIsServed();
    void windowAttaches();
    void startsAgainAfterReboot();
    void stopLosesNothing();
    void uninstallLeavesDayFiles();
    void consoleStopsOnCtrlC();

private:
    QString dayFile() const { return dayFileIn(m_wine->cDrive()); }
    QString serviceLog() const { return m_wine->cDrive() + QStringLiteral("/ProgramData/tarvel/tarvel-capture.log"); }
    // The log's lines that say a viewer attached.
    QList<QByteArray> attachedLines() const;
    static QString dayFileIn(const QString &folder);
    // A wine program that is not tarvel, running until the next reboot: wine ends its
    // services once no other program runs.
    void startSession();
    // tarvel-capture --status, the installed one; its exit status.
    int status();
    bool waitUntilCapturing();
    QString serviceState();
    // Writes the probe until the day file has one more; then sends `sent` and waits until
    // the day file ends with it, each chunk followed by CR LF.
    void sendAndCheck(const QByteArray &sent, const QString &file);
    void sendAndCheck(const QByteArray &sent) { sendAndCheck(sent, dayFile()); }

    QString m_dist;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<WinePrefix> m_wine;
    std::unique_ptr<PtyPair> m_pty;
    std::unique_ptr<QProcess> m_session;
};

QList<QByteArray> TestServiceUnderWine::attachedLines() const
{
    QList<QByteArray> found;
    for (const QByteArray &line : fileBytes(serviceLog()).split('\n'))
        if (line.contains("Viewer (") && line.contains(") attached"))
            found.append(line.trimmed());
    return found;
}

QString TestServiceUnderWine::dayFileIn(const QString &folder)
{
    return folder + QLatin1Char('/') + QDate::currentDate().toString(QStringLiteral("MMddyy"))
        + QStringLiteral(".txt");
}

void TestServiceUnderWine::startSession()
{
    if (m_session) {
        m_session->closeWriteChannel();
        m_session->waitForFinished(kWait);
    }
    m_session = std::make_unique<QProcess>();
    m_session->setProcessEnvironment(m_wine->environment());
    // cmd reads its commands from the open pipe, so it runs until the test closes it.
    m_session->start(m_wine->wine(), { QStringLiteral("cmd") });
    QVERIFY(m_session->waitForStarted(kWait));
}

int TestServiceUnderWine::status()
{
    return m_wine->run({ kInstalledExe, QStringLiteral("--status") });
}

bool TestServiceUnderWine::waitUntilCapturing()
{
    return QTest::qWaitFor([this] { return status() == 0; }, kWait);
}

QString TestServiceUnderWine::serviceState()
{
    QByteArray said;
    m_wine->run({ QStringLiteral("sc"), QStringLiteral("query"), kService }, &said);
    for (const QByteArray &line : said.split('\n'))
        if (line.trimmed().startsWith("STATE"))
            return QString::fromLatin1(line.mid(line.lastIndexOf(' ') + 1).trimmed());
    return QString();
}

void TestServiceUnderWine::sendAndCheck(const QByteArray &sent, const QString &file)
{
    const qsizetype before = fileBytes(file).size();
    QVERIFY2(QTest::qWaitFor([&] {
        return m_pty->write(QByteArray(1, kProbe)) && fileBytes(file).mid(before).contains(kProbe);
    }, kWait), fileBytes(file).constData());
    QVERIFY(m_pty->write(sent));
    const auto tail = [&] { return fileBytes(file).mid(before); };
    QTRY_VERIFY_WITH_TIMEOUT(withoutRecordBreaks(tail()).endsWith(sent), kWait);
    QByteArray added = tail();
    QVERIFY(added.endsWith("\r\n"));
    // Probes, then what was sent, and nothing else.
    added = withoutRecordBreaks(added);
    const qsizetype probes = added.size() - sent.size();
    QCOMPARE(added.left(probes), QByteArray(probes, kProbe));
}

void TestServiceUnderWine::initTestCase()
{
    m_dist = qEnvironmentVariable("TARVEL_WINDOWS_DIST");
    if (m_dist.isEmpty())
        QSKIP("no Windows build to drive: scripts/windows/test.sh names one in TARVEL_WINDOWS_DIST");
    const QStringList setups = QDir(m_dist).entryList({ QStringLiteral("tarvel-*-setup.exe") });
    QCOMPARE(setups.size(), 1);
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_wine = std::make_unique<WinePrefix>(m_dir->filePath(QStringLiteral("prefix")));
    QVERIFY2(m_wine->create(), qPrintable(m_wine->error()));
    m_pty = std::make_unique<PtyPair>();
    QVERIFY(m_pty->isValid());
    const QString com1 = m_dir->filePath(QStringLiteral("com1"));
    QVERIFY(QFile::link(m_pty->slavePath(), com1));
    QVERIFY(m_wine->importRegistry(QStringLiteral("[HKEY_LOCAL_MACHINE\\Software\\Wine\\Ports]\n\"COM1\"=\"") + com1
                                   + QStringLiteral("\"\n")));
    m_wine->stopAll();

    // The service's store, as the site writes it before installing.
    const QString store = m_wine->cDrive() + QStringLiteral("/ProgramData/tarvel/tarvel-capture.ini");
    QVERIFY(QDir().mkpath(QFileInfo(store).absolutePath()));
    QFile ini(store);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    const QByteArray text = "[Channel1]\r\nCommPort=1\r\nSettings=9600,n,8,1\r\nHandshaking=0\r\n";
    QCOMPARE(ini.write(text), text.size());
    ini.close();

    startSession();
    QCOMPARE(m_wine->run({ m_dist + QLatin1Char('/') + setups.first(), QStringLiteral("/S"), QStringLiteral("/SERVICE") }), 0);
}

void TestServiceUnderWine::cleanupTestCase()
{
    if (m_session)
        m_session->closeWriteChannel();
    if (m_wine)
        m_wine->stopAll();
    if (m_session)
        m_session->waitForFinished(kWait);
}

// --service from a console: a clear word, and no capture behind the manager's back.
void TestServiceUnderWine::serviceOptionNeedsTheManager()
{
    QByteArray said;
    QCOMPARE(m_wine->run({ m_dist + QStringLiteral("/tarvel-capture.exe"), QStringLiteral("--service") }, &said), 1);
    QVERIFY2(said.contains("tarvel-capture: --service is for the service control manager, which did not start this process"),
             said.constData());
}

// Registered to start with Windows, its path quoted for "Program Files", and running.
void TestServiceUnderWine::installedAsService()
{
    QCOMPARE(fileBytes(m_wine->cDrive() + QStringLiteral("/Program Files/tarvel/tarvel-capture.exe")),
             fileBytes(m_dist + QStringLiteral("/tarvel-capture.exe")));
    QByteArray said;
    QCOMPARE(m_wine->run({ QStringLiteral("reg"), QStringLiteral("query"), kServiceKey }, &said), 0);
    QVERIFY2(said.contains("\"C:\\Program Files\\tarvel\\tarvel-capture.exe\" --service"), said.constData());
    QString start;
    QString account;
    for (const QByteArray &line : said.split('\n')) {
        const QList<QByteArray> words = line.simplified().split(' ');
        if (words.size() == 3 && words[0] == "Start")
            start = QString::fromLatin1(words[2]);
        if (words.size() == 3 && words[0] == "ObjectName")
            account = QString::fromLatin1(words[2]);
    }
    QCOMPARE(start, QStringLiteral("0x2")); // automatic
    QCOMPARE(account, QStringLiteral("LocalSystem"));
    QVERIFY2(waitUntilCapturing(), qPrintable(serviceState()));
    QCOMPARE(serviceState(), QStringLiteral("RUNNING"));
}

void TestServiceUnderWine::capturesByteForByte()
{
    sendAndCheck(records(1));
}

// A viewer of the Windows build on the pipe: what channel 1 got before, from the service's
// history, then what comes, byte for byte. Wine's user is an administrator, and wine hands the
// server its own token for any client's (its pipe impersonation impersonates itself), so only
// an admission can be seen here; the group and the refusals need Windows.
void TestServiceUnderWine::viewerIsServed()
{
    const QString watch = m_dist + QStringLiteral("/../tests/service/viewerwatch.exe");
    QVERIFY2(QFileInfo::exists(watch), qPrintable(watch));
    const QString shown = m_dir->filePath(QStringLiteral("shown"));
    const qsizetype attachedBefore = attachedLines().size();
    QProcess viewer;
    viewer.setProcessEnvironment(m_wine->environment());
    viewer.start(m_wine->wine(), { watch, kViewers, WinePrefix::windowsPath(shown) });
    QVERIFY(viewer.waitForStarted(kWait));
    // Its first line: attached, refused or detached.
    QByteArray said;
    QVERIFY(QTest::qWaitFor([&] {
        said += viewer.readAllStandardOutput();
        return said.contains('\n');
    }, kWait));
    QVERIFY2(said.startsWith("attached\r\n"), said.constData());
    QTRY_VERIFY_WITH_TIMEOUT(fileBytes(shown).contains(records(1)), kWait);
    const QByteArray sent = records(7);
    sendAndCheck(sent);
    QTRY_VERIFY_WITH_TIMEOUT(fileBytes(shown).endsWith(sent), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(attachedLines().size() > attachedBefore, kWait);
    qInfo("the service's log: %s", attachedLines().constLast().constData());
    viewer.kill();
    QVERIFY(viewer.waitForFinished(kWait));
}

// tarvel.exe, offscreen, with channel 1 not its own: it finds the service and attaches.
void TestServiceUnderWine::windowAttaches()
{
    const qsizetype attachedBefore = attachedLines().size();
    QProcess window;
    window.setProcessEnvironment(m_wine->environment());
    window.setProcessChannelMode(QProcess::MergedChannels);
    window.start(m_wine->wine(), { m_dist + QStringLiteral("/tarvel.exe") });
    QVERIFY(window.waitForStarted(kWait));
    const bool attached = QTest::qWaitFor([&] { return attachedLines().size() > attachedBefore; }, kWait);
    window.kill();
    QVERIFY(window.waitForFinished(kWait));
    QVERIFY2(attached, window.readAll().constData());
    sendAndCheck(records(8));
}

// Wine ends every program, the service too, as a power cut would; the next program of any
// kind brings the service manager back, which starts the service by itself.
void TestServiceUnderWine::startsAgainAfterReboot()
{
    m_wine->stopAll();
    QElapsedTimer sinceBoot;
    sinceBoot.start();
    startSession();
    QVERIFY(waitUntilCapturing());
    qInfo("capturing %lld ms after the first program of the new session started", qlonglong(sinceBoot.elapsed()));
    sendAndCheck(records(2));
}

// The manager's stop takes the window's close path: what the port took in is written first.
void TestServiceUnderWine::stopLosesNothing()
{
    QVERIFY(waitUntilCapturing());
    sendAndCheck(records(3));
    const QByteArray sent = records(4);
    const qsizetype before = fileBytes(dayFile()).size();
    QVERIFY(m_pty->write(sent));
    QElapsedTimer stopping;
    stopping.start();
    QCOMPARE(m_wine->run({ QStringLiteral("sc"), QStringLiteral("stop"), kService }), 0);
    QTRY_COMPARE_WITH_TIMEOUT(serviceState(), QStringLiteral("STOPPED"), kWait);
    qInfo("stopped %lld ms after sc stop began", qlonglong(stopping.elapsed()));
    QCOMPARE(withoutRecordBreaks(fileBytes(dayFile()).mid(before)), sent);
    QVERIFY(fileBytes(serviceLog())
                .contains("Stopped; everything received is in the day files"));
    QCOMPARE(status(), 3);
}

void TestServiceUnderWine::uninstallLeavesDayFiles()
{
    QCOMPARE(m_wine->run({ QStringLiteral("sc"), QStringLiteral("start"), kService }), 0);
    QVERIFY(waitUntilCapturing());
    const QByteArray kept = fileBytes(dayFile());
    QVERIFY(!kept.isEmpty());
    QCOMPARE(m_wine->run({ QStringLiteral("C:\\Program Files\\tarvel\\uninstall.exe"), QStringLiteral("/S") }), 0);
    // The uninstaller runs from a copy of itself and returns at once.
    QTRY_VERIFY_WITH_TIMEOUT(!m_wine->hasRegistryKey(kServiceKey), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(m_wine->cDrive() + QStringLiteral("/Program Files/tarvel")), kWait);
    QCOMPARE(serviceState(), QString());
    QCOMPARE(fileBytes(dayFile()), kept);
    QVERIFY(QFileInfo::exists(m_wine->cDrive() + QStringLiteral("/ProgramData/tarvel/tarvel-capture.ini")));
}

// Wine turns SIGINT into the console's Ctrl+C; what was just sent is in the day file by the
// end, as with SIGTERM on Linux.
void TestServiceUnderWine::consoleStopsOnCtrlC()
{
    const QString folder = m_dir->filePath(QStringLiteral("console"));
    QVERIFY(QDir().mkpath(folder));
    const QString store = folder + QStringLiteral("/tarvel-capture.ini");
    QFile ini(store);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    const QByteArray text = "[Channel1]\r\nCommPort=1\r\nSettings=9600,n,8,1\r\n[Capture]\r\nFolder=Z:" + folder.toUtf8() + "\r\n";
    QCOMPARE(ini.write(text), text.size());
    ini.close();

    QProcess console;
    console.setProcessEnvironment(m_wine->environment());
    console.setProcessChannelMode(QProcess::MergedChannels);
    console.start(m_wine->wine(), { m_dist + QStringLiteral("/tarvel-capture.exe"), QStringLiteral("--config"),
                                    WinePrefix::windowsPath(store) });
    QVERIFY(console.waitForStarted(kWait));
    sendAndCheck(records(5), dayFileIn(folder));
    const QByteArray sent = records(6);
    const qsizetype before = fileBytes(dayFileIn(folder)).size();
    QVERIFY(m_pty->write(sent));
    QCOMPARE(::kill(pid_t(console.processId()), SIGINT), 0);
    QVERIFY(console.waitForFinished(kWait));
    const QByteArray said = console.readAll();
    QCOMPARE(console.exitCode(), 0);
    QVERIFY2(said.contains("Stopped; everything received is in the day files"), said.constData());
    QCOMPARE(withoutRecordBreaks(fileBytes(dayFileIn(folder)).mid(before)), sent);
}

QTEST_GUILESS_MAIN(TestServiceUnderWine)
#include "tst_serviceunderwine.moc"
