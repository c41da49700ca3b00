// The installed program's command line, through the real binary: what it prints,
// its exit status, and that it opens no window when it is only asked something.
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void exitsWithoutWindow_data();
    void exitsWithoutWindow();
    void startsAndQuitsWhenShown_data();
    void startsAndQuitsWhenShown();

private:
    struct Run
    {
        int status = -1;
        QString out;
        QString err;
    };
    Run run(const QStringList &arguments, const QProcessEnvironment &environment);
    // No display at all; the platform only when given; store and data in folders of their own.
    static QProcessEnvironment withoutDisplay(const QString &platform, const QString &config, const QString &data);
    QTemporaryDir m_home;
};

TestCommandLine::Run TestCommandLine::run(const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TARVEL_BINARY), arguments);
    Run result;
    if (!process.waitForFinished(60000)) { // milliseconds
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.err = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

QProcessEnvironment TestCommandLine::withoutDisplay(const QString &platform, const QString &config,
                                                    const QString &data)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    if (!platform.isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("XDG_DATA_HOME"), data);
    environment.insert(QStringLiteral("XDG_STATE_HOME"), data + QStringLiteral("/state"));
    return environment;
}

// What each is run with: no display at all, so a window could not have opened.
void TestCommandLine::exitsWithoutWindow_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform"); // QT_QPA_PLATFORM, empty: unset
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out");      // stdout begins with this
    QTest::addColumn<QString>("err");      // stderr begins with this
    QTest::addColumn<bool>("help");        // the help text follows on the stream that is not empty

    const QString usage = QStringLiteral("Usage: tarvel [options]");
    QTest::newRow("--version") << QStringList{ QStringLiteral("--version") } << QString() << 0
                               << QStringLiteral("tarvel 1.0\n") << QString() << false;
    QTest::newRow("-v") << QStringList{ QStringLiteral("-v") } << QString() << 0 << QStringLiteral("tarvel 1.0\n")
                        << QString() << false;
    QTest::newRow("--help") << QStringList{ QStringLiteral("--help") } << QString() << 0 << usage << QString()
                            << true;
    QTest::newRow("-h beside a window option") << QStringList{ QStringLiteral("--quit-when-shown"), QStringLiteral("-h") }
                                               << QString() << 0 << usage << QString() << true;
    QTest::newRow("unknown option") << QStringList{ QStringLiteral("--bogus") } << QString() << 2 << QString()
                                    << QStringLiteral("tarvel: Unknown option 'bogus'.\n") << true;
    QTest::newRow("unknown option even with a display")
        << QStringList{ QStringLiteral("--colour=red") } << QStringLiteral("offscreen") << 2 << QString()
        << QStringLiteral("tarvel: Unknown option 'colour'.\n") << true;
    QTest::newRow("argument") << QStringList{ QStringLiteral("/dev/ttyUSB0") } << QString() << 2 << QString()
                              << QStringLiteral("tarvel: Unexpected argument '/dev/ttyUSB0'.\n") << true;
    // A terminal's command in what is echoed is written out, not obeyed.
    QTest::newRow("argument with a terminal command")
        << QStringList{ QStringLiteral("\x1b]0;owned\x07\x1b[2J") } << QString() << 2 << QString()
        << QStringLiteral("tarvel: Unexpected argument '\\x1B]0;owned\\x07\\x1B[2J'.\n") << true;
    QTest::newRow("Qt option without its value") << QStringList{ QStringLiteral("-platform") } << QString() << 2
                                                 << QString() << QStringLiteral("tarvel: Missing value after '-platform'.\n")
                                                 << true;
    QTest::newRow("no display") << QStringList() << QString() << 1 << QString()
                                << QStringLiteral("tarvel: no display to open the window on (DISPLAY and "
                                                  "WAYLAND_DISPLAY are unset); start it from a desktop session.\n")
                                << false;
    QTest::newRow("X11 asked for, no X display")
        << QStringList() << QStringLiteral("xcb") << 1 << QString()
        << QStringLiteral("tarvel: no X display to open the window on (DISPLAY is unset); start it from a desktop session.\n")
        << false;
    QTest::newRow("Wayland asked for on the command line, no Wayland display")
        << QStringList{ QStringLiteral("-platform"), QStringLiteral("wayland") } << QStringLiteral("offscreen") << 1
        << QString()
        << QStringLiteral("tarvel: no Wayland display to open the window on (WAYLAND_DISPLAY is unset); start it from "
                          "a desktop session.\n")
        << false;
}

void TestCommandLine::exitsWithoutWindow()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(bool, help);

    const Run result = run(arguments, withoutDisplay(platform, m_home.path(), m_home.path()));
    QCOMPARE(result.status, status);
    QVERIFY2(result.out.startsWith(out), qPrintable(result.out));
    QVERIFY2(result.err.startsWith(err), qPrintable(result.err));
    if (out.isEmpty())
        QCOMPARE(result.out, QString());
    if (err.isEmpty())
        QCOMPARE(result.err, QString());
    const QString &printed = out.isEmpty() ? result.err : result.out;
    if (help) {
        QVERIFY2(printed.contains(QStringLiteral("Usage: tarvel [options]\n")), qPrintable(printed));
        QVERIFY(printed.contains(QStringLiteral("--version")));
        QVERIFY(printed.contains(QStringLiteral("--quit-when-shown")));
    } else {
        // Exactly one line: nothing from Qt's platform plugins.
        QCOMPARE(printed.count(QLatin1Char('\n')), 1);
    }
}

void TestCommandLine::startsAndQuitsWhenShown_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("platform");
    QTest::newRow("platform from the environment") << QStringList{ QStringLiteral("--quit-when-shown") }
                                                   << QStringLiteral("offscreen");
    QTest::newRow("platform as Qt's own option")
        << QStringList{ QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--quit-when-shown") }
        << QString();
}

void TestCommandLine::startsAndQuitsWhenShown()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, platform);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const Run result = run(arguments, withoutDisplay(platform, home.path() + QStringLiteral("/config"),
                                                     home.path() + QStringLiteral("/data")));
    QVERIFY2(result.status == 0, qPrintable(result.err));
    // The load handler ran: the day file folder exists in the fresh data folder.
    QVERIFY(QFileInfo(home.path() + QStringLiteral("/data/tarvel")).isDir());
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
