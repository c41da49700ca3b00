// Whole processes of the built program: started twice on one store, stopped by the
// stop signals, and stopped while chunks are held, with channel 1 opened at start;
// a named pipe where the day file should be neither stops the capture nor the stop.
#include "frmtarvel.h"
#include "rescuefiles.h"
#include "singlecopy.h"

#include "eventloopgap.h"
#include "messageboxdriver.h"
#include "ptypair.h"
#include "silentcallers.h"
#include "testenvironment.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
constexpr int kWait = 15000; // milliseconds

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The process's id as its lock file names it, or 0.
qint64 lockHolder(const QString &lockFile)
{
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readLine().trimmed().toLongLong();
}

// The lock files naming the device, in the folders where serial ports are locked
// (other programs may lock other ports there meanwhile). One a killed process left on an
// earlier pseudo-terminal of the same number is nobody's, as the port itself judges it.
QStringList portLocks(const QString &device)
{
    QString name = device;
    name.remove(0, name.startsWith(QLatin1String("/dev/")) ? 5 : 0);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    QStringList locks;
    for (const char *folder : { "/run/lock", "/var/lock", "/tmp", "/var/tmp" }) {
        const QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        if (!QFileInfo::exists(path))
            continue;
        // 0: made, its holder not written into it yet.
        const qint64 holder = lockHolder(path);
        if (holder == 0 || ::kill(pid_t(holder), 0) == 0 || errno == EPERM)
            locks.append(path);
    }
    return locks;
}

// Reads lines from the child until one starts with `prefix`; the rest of that line.
QByteArray waitForLine(QProcess &process, const QByteArray &prefix, QByteArray &seen)
{
    QDeadlineTimer deadline(kWait);
    for (;;) {
        while (process.canReadLine()) {
            const QByteArray line = process.readLine().trimmed();
            seen += line + '\n';
            if (line.startsWith(prefix))
                return line.mid(prefix.size());
        }
        if (deadline.hasExpired() || process.state() != QProcess::Running)
            return QByteArray();
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
}
}

namespace {
// A store with Com1 on the pty, opened at start, capturing into a folder of the
// environment's own; returns that folder.
QString openAtStartOn(TestEnvironment &env, const PtyPair &pty)
{
    const QString folder = env.root() + QStringLiteral("/c");
    env.setCaptureFolder(folder);
    env.mapPort(1, pty.slavePath());
    QSettings store(env.storeFile(), QSettings::IniFormat);
    store.setValue(QStringLiteral("Channel1/OpenAtStart"), QStringLiteral("True"));
    return folder;
}
// The first copy, wired as the program's start wires it, its window shown.
struct FirstCopy
{
    TestEnvironment store;
    SingleCopy copy{ store.storeFile() };
    frmTarvel window;

    bool start()
    {
        if (!store.isValid() || !copy.claim())
            return false;
        QObject::connect(&copy, &SingleCopy::showRequested, &window, &frmTarvel::bringToFront);
        window.Form_Load();
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
};
}

class TestProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void oneCopyPerStore();
    void secondStartBringsTheFirstToFront();
    void silentCallersLeaveTheShowRequestsWorking_data();
    void silentCallersLeaveTheShowRequestsWorking();
    void quitWhenShownEndsAtAStartUpBox_data();
    void quitWhenShownEndsAtAStartUpBox();
    void stopSignalsEndTheProgram_data();
    void stopSignalsEndTheProgram();
    void stopSignalRescuesHeldChunks_data();
    void stopSignalRescuesHeldChunks();
    void dayFilePipeNeitherStopsCaptureNorStop();

private:
    static QProcessEnvironment environmentFor(const TestEnvironment &env);
    // Starts the built program on the store and waits until it holds the store's lock.
    static void startOn(QProcess &program, const TestEnvironment &store);
    // Sends the signal and waits for the program to end; its exit code.
    static int stopWith(QProcess &program, int signalNumber);
    static QString lockFileOf(const TestEnvironment &env) { return SingleCopy::lockFileFor(env.storeFile()); }
    // Starts the built program as a second copy on the store and checks that the
    // first, minimized, comes to the front, and that the second says so and goes.
    static void secondStartRaises(const TestEnvironment &store, SingleCopy &first, frmTarvel &window);
};

QProcessEnvironment TestProcesses::environmentFor(const TestEnvironment &env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), env.configHome());
    e.insert(QStringLiteral("XDG_DATA_HOME"), env.dataHome());
    e.insert(QStringLiteral("XDG_STATE_HOME"), env.stateHome());
    e.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return e;
}

void TestProcesses::startOn(QProcess &program, const TestEnvironment &store)
{
    program.setProcessEnvironment(environmentFor(store));
    program.start(QStringLiteral(TARVEL_BINARY), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lockFileOf(store)), program.processId(), kWait);
}

int TestProcesses::stopWith(QProcess &program, int signalNumber)
{
    if (::kill(pid_t(program.processId()), signalNumber) != 0 || !program.waitForFinished(kWait)
        || program.exitStatus() != QProcess::NormalExit)
        return -1;
    return program.exitCode();
}

void TestProcesses::oneCopyPerStore()
{
    TestEnvironment store;
    TestEnvironment otherStore;
    QVERIFY(store.isValid() && otherStore.isValid());
    const QString lock = lockFileOf(store);
    const QString otherLock = lockFileOf(otherStore);

    QProcess first;
    startOn(first, store);
    if (QTest::currentTestFailed())
        return;

    // A second start on the same store says so and goes; the first runs on.
    QProcess second;
    second.setProcessEnvironment(environmentFor(store));
    second.setReadChannel(QProcess::StandardError);
    second.start(QStringLiteral(TARVEL_BINARY), {});
    QVERIFY(second.waitForStarted());
    QByteArray said;
    QVERIFY2(!waitForLine(second, "tarvel: The program is already running.", said).isNull() || said.contains("already"),
             said.constData());
    // Nobody answers its box: a stop signal ends it, as refused.
    QCOMPARE(stopWith(second, SIGTERM), 1);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(lockHolder(lock), first.processId());
    {
        // The same start-up step here, where its box can be read and answered.
        int width = 0;
        MessageBoxDriver::Answerer answer(QMessageBox::Ok, [&width](QMessageBox *box) { width = box->width(); });
        SingleCopy here(store.storeFile());
        QVERIFY(!SingleCopy::claimOrSay(here, nullptr));
        QCOMPARE(answer.count(), 1);
        // Wide enough for the whole title in a bold title bar face, with the window manager's buttons.
        QFont bold = QApplication::font();
        bold.setBold(true);
        const int titleWidth = QFontMetrics(bold).horizontalAdvance(answer.boxes().constFirst().caption);
        QVERIFY2(width >= titleWidth + 100, qPrintable(QStringLiteral("box %1, title %2").arg(width).arg(titleWidth)));
        QCOMPARE(answer.boxes().constFirst().text, QStringLiteral("The program is already running."));
        QCOMPARE(answer.boxes().constFirst().caption, QStringLiteral("Velmora : ติดต่อทาง Serial Port"));
        QCOMPARE(answer.boxes().constFirst().buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QCOMPARE(lockHolder(lock), first.processId());

    // Another store: side by side.
    QProcess other;
    startOn(other, otherStore);
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(stopWith(first, SIGTERM), 0);
    QCOMPARE(stopWith(other, SIGTERM), 0);
    QVERIFY(!QFileInfo::exists(lock));
    QVERIFY(!QFileInfo::exists(otherLock));

    // A lock left by a copy that was killed outright does not keep the next one out.
    QProcess killed;
    startOn(killed, store);
    killed.kill();
    QVERIFY(killed.waitForFinished(kWait));
    QVERIFY(QFileInfo::exists(lock));
    QProcess next;
    startOn(next, store);
    QCOMPARE(stopWith(next, SIGTERM), 0);
}

void TestProcesses::secondStartRaises(const TestEnvironment &store, SingleCopy &first, frmTarvel &window)
{
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());
    QSignalSpy asked(&first, &SingleCopy::showRequested);

    QProcess second;
    second.setProcessEnvironment(environmentFor(store));
    second.setReadChannel(QProcess::StandardError);
    second.start(QStringLiteral(TARVEL_BINARY), {});
    QVERIFY(second.waitForStarted());
    QVERIFY(asked.wait(kWait));
    QTRY_VERIFY(!window.isMinimized());
    QVERIFY(window.isVisible());
    QTRY_VERIFY(window.isActiveWindow());
    // It still says so in its box and goes.
    QByteArray said;
    QVERIFY2(!waitForLine(second, "tarvel: The program is already running.", said).isNull(), said.constData());
    QCOMPARE(stopWith(second, SIGTERM), 1);
    QCOMPARE(asked.count(), 1);
}

void TestProcesses::secondStartBringsTheFirstToFront()
{
    // The first copy here, wired as the program's start wires it; the second the built program.
    FirstCopy copy;
    QVERIFY(copy.start());
    TestEnvironment &store = copy.store;
    SingleCopy &first = copy.copy;
    frmTarvel &window = copy.window;
    secondStartRaises(store, first, window);
}

void TestProcesses::silentCallersLeaveTheShowRequestsWorking_data()
{
    QTest::addColumn<int>("callers");
    QTest::addColumn<int>("headroom"); // descriptors the copy may still open; 0: no lower limit
    QTest::addColumn<bool>("socketStays"); // the socket never leaves while they call
    QTest::newRow("a thousand silent callers") << 1000 << 0 << true;
    QTest::newRow("open files for more than the held callers") << 60 << SingleCopy::kMaxCallers + 2 << true;
    // The listener fails to take a caller, and listens again.
    QTest::newRow("open files run out") << 60 << 3 << false;
}

// Local programs that connect to the show socket and never say anything: each is let
// go soon, at most a few are held at once, a listener that failed listens again, the
// window's event loop keeps running, and a second start still brings the window up.
void TestProcesses::silentCallersLeaveTheShowRequestsWorking()
{
    QFETCH(int, callers);
    QFETCH(int, headroom);
    QFETCH(bool, socketStays);
    FirstCopy copy;
    QVERIFY(copy.start());
    TestEnvironment &store = copy.store;
    SingleCopy &first = copy.copy;
    frmTarvel &window = copy.window;
    // A name that is not a path is one in the temporary folder.
    QString socket = SingleCopy::socketNameFor(first.lockFile());
    if (QFileInfo(socket).isRelative())
        socket = QDir::tempPath() + QLatin1Char('/') + socket;
    QVERIFY2(QFileInfo::exists(socket), qPrintable(socket));

    qint64 largestGapMs = 0;
    bool socketLeft = false;
    {
        SilentCallers silent(callers);
        QVERIFY(silent.isValid());
        std::unique_ptr<OpenFileLimit> limit;
        if (headroom > 0) {
            limit = std::make_unique<OpenFileLimit>(headroom);
            QVERIFY(limit->isValid());
        }
        EventLoopGap gap([&] { socketLeft = socketLeft || !QFileInfo::exists(socket); });
        silent.connectTo(socket);
        QTRY_VERIFY_WITH_TIMEOUT(silent.connectDone(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(silent.held(), 0, kWait);
        largestGapMs = gap.largestMs();
    }
    qInfo("%d silent callers, %s: largest event-loop gap %lld ms, the socket %s", callers,
          headroom > 0 ? qPrintable(QStringLiteral("%1 descriptors free").arg(headroom)) : "no lower file limit",
          qlonglong(largestGapMs), socketLeft ? "left and came back" : "stayed");
    if (socketStays)
        QVERIFY(!socketLeft);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), kWait);
    secondStartRaises(store, first, window);
}

void TestProcesses::quitWhenShownEndsAtAStartUpBox_data()
{
    QTest::addColumn<QByteArray>("store"); // the store file's content; empty: a folder in its place
    QTest::addColumn<bool>("otherCopy");   // another copy holds the store
    QTest::addColumn<QByteArray>("said");  // on standard error
    QTest::newRow("a stored setting the port refuses") << QByteArray("[Channel1]\nSettings=fast\n") << false
                                                       << QByteArray("Invalid settings \"fast\"");
    QTest::newRow("a store that cannot be read") << QByteArray() << false
                                                 << QByteArray("The program goes on with its default settings.");
    QTest::newRow("another copy runs") << QByteArray("[Properties]\n") << true
                                       << QByteArray("The program is already running.");
}

void TestProcesses::quitWhenShownEndsAtAStartUpBox()
{
    QFETCH(QByteArray, store);
    QFETCH(bool, otherCopy);
    QFETCH(QByteArray, said);
    TestEnvironment env;
    QVERIFY(env.isValid());
    if (store.isEmpty())
        QVERIFY(QDir().mkpath(env.storeFile()));
    else
        QVERIFY(env.writeStoreFile(store));
    SingleCopy other(env.storeFile());
    if (otherCopy)
        QVERIFY(other.claim());

    // Nobody answers a box when an installation is checked: the check fails, and says why.
    QProcess program;
    program.setProcessEnvironment(environmentFor(env));
    program.start(QStringLiteral(TARVEL_BINARY), { QStringLiteral("--quit-when-shown") });
    QVERIFY(program.waitForStarted());
    const bool ended = program.waitForFinished(kWait);
    if (!ended) {
        program.kill();
        program.waitForFinished();
    }
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(ended, err.constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QVERIFY2(err.contains("tarvel: a box came up before the window was shown: "), err.constData());
    QVERIFY2(err.contains(said), err.constData());
}

void TestProcesses::stopSignalsEndTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void TestProcesses::stopSignalsEndTheProgram()
{
    QFETCH(int, signalNumber);
    TestEnvironment store;
    QProcess program;
    startOn(program, store);
    QCOMPARE(stopWith(program, signalNumber), 0);
    QVERIFY(!QFileInfo::exists(lockFileOf(store)));
}

void TestProcesses::stopSignalRescuesHeldChunks_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("sizeLimit"); // else the day file is a link to /dev/full
    QTest::newRow("SIGTERM, disk full") << int(SIGTERM) << false;
    QTest::newRow("SIGINT, disk full") << int(SIGINT) << false;
    QTest::newRow("SIGHUP, disk full") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM, file-size limit") << int(SIGTERM) << true;
}

void TestProcesses::stopSignalRescuesHeldChunks()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, sizeLimit);
    constexpr rlim_t kLimit = 64 << 10; // bytes
    if (!sizeLimit && !QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    TestEnvironment env;
    PtyPair pty;
    QVERIFY(env.isValid() && pty.isValid());
    const QString folder = openAtStartOn(env, pty);
    // The program names its day file by the system clock.
    const QString stamp = QDate::currentDate().toString(QStringLiteral("MMddyy"));
    const QString day = folder + QLatin1Char('/') + stamp + QStringLiteral(".txt");
    QVERIFY(portLocks(pty.slavePath()).isEmpty());

    QProcess program;
    program.setReadChannel(QProcess::StandardError);
    if (sizeLimit) {
        program.setChildProcessModifier([] {
            const rlimit limit { kLimit, kLimit };
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    }
    startOn(program, env);
    if (QTest::currentTestFailed())
        return;
    // Channel 1 opened at start: its port is locked while open (the check at the end means something).
    QTRY_VERIFY_WITH_TIMEOUT(!portLocks(pty.slavePath()).isEmpty(), kWait);
    const QString portLock = portLocks(pty.slavePath()).constFirst();
    // The lock file is made first and its holder written into it after.
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(portLock), program.processId(), kWait);
    // The first clock tick names the day file and creates it; before it a chunk goes to the fallback file.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(day), kWait);
    if (QDate::currentDate().toString(QStringLiteral("MMddyy")) != stamp)
        QSKIP("the day changed while starting");

    // Nearly at the limit: the chunk fills it, part of it stays behind.
    const QByteArray earlier(int(kLimit) - 10, 'e');
    if (sizeLimit) {
        QFile f(day);
        QVERIFY(f.open(QIODevice::Append) && f.write(earlier) == earlier.size());
    } else {
        // Replaced in one step, so the day check never sees the name missing.
        const QString full = folder + QStringLiteral("/full");
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), full));
        QCOMPARE(std::rename(QFile::encodeName(full).constData(), QFile::encodeName(day).constData()), 0);
    }
    const QByteArray sent = QByteArrayLiteral("call 1 ") + QByteArray(90, '1');
    QVERIFY(pty.write(sent));
    QByteArray err;
    QVERIFY2(!waitForLine(program, "tarvel: Cannot write ", err).isNull(), err.constData());

    QCOMPARE(stopWith(program, signalNumber), 0);
    err += program.readAllStandardError();

    // Every held byte in the rescue file, said on standard error.
    const QStringList rescued = RescueFiles::list(env.stateHome() + QStringLiteral("/tarvel"));
    QVERIFY2(rescued.size() == 1, err.constData());
    QVERIFY2(err.contains("saved in " + QFile::encodeName(QDir::toNativeSeparators(rescued.constFirst()))), err.constData());
    QVERIFY2(QFileInfo(rescued.constFirst()).fileName().startsWith(stamp + QStringLiteral("-rescue-")),
             qPrintable(rescued.constFirst()));
    const QByteArray rescue = fileBytes(rescued.constFirst());
    if (sizeLimit) {
        const QByteArray dayBytes = fileBytes(day);
        QCOMPARE(qint64(dayBytes.size()), qint64(kLimit));
        QVERIFY(dayBytes.startsWith(earlier));
        QCOMPARE(dayBytes.mid(earlier.size()) + rescue, sent + "\r\n");
    } else {
        QCOMPARE(rescue, sent + "\r\n");
    }
    // The ports' lock files and the store's went with the program.
    QCOMPARE(portLocks(pty.slavePath()), QStringList());
    QVERIFY(!QFileInfo::exists(lockFileOf(env)));
}

void TestProcesses::dayFilePipeNeitherStopsCaptureNorStop()
{
    constexpr int kRecords = 20;
    TestEnvironment env;
    PtyPair pty;
    QVERIFY(env.isValid() && pty.isValid());
    const QString folder = openAtStartOn(env, pty);
    // Today's day file is a named pipe nobody reads, there before the program starts.
    const QString stamp = QDate::currentDate().toString(QStringLiteral("MMddyy"));
    QVERIFY(QDir().mkpath(folder));
    QCOMPARE(::mkfifo(QFile::encodeName(folder + QLatin1Char('/') + stamp + QStringLiteral(".txt")).constData(), 0644), 0);
    const QString fallback = folder + QStringLiteral("/test2.txt");

    QProcess program;
    startOn(program, env);
    if (QTest::currentTestFailed())
        return;
    QTRY_VERIFY_WITH_TIMEOUT(!portLocks(pty.slavePath()).isEmpty(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(portLocks(pty.slavePath()).constFirst()), program.processId(), kWait);
    if (QDate::currentDate().toString(QStringLiteral("MMddyy")) != stamp)
        QSKIP("the day changed while starting");
    // Every record captured, into the fallback file, one after the other.
    QByteArray expected;
    for (int record = 0; record < kRecords; ++record) {
        const QByteArray sent = "call " + QByteArray::number(record) + " 0812345678";
        QVERIFY(pty.write(sent));
        expected += sent + "\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(fallback), expected, kWait);
    }
    // And the program still ends on its stop signal.
    QCOMPARE(stopWith(program, SIGTERM), 0);
    QCOMPARE(fileBytes(fallback), expected);
}

QTEST_MAIN(TestProcesses)
#include "tst_processes.moc"
