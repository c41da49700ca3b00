// The built program on a real X server (Xvfb): what a desktop's dock and launcher
// see of its window, and its start on a session bus that never answers.
#include "mutebuspeer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
constexpr int kWait = 15000; // milliseconds

// What a command prints, or a null array when it failed.
QByteArray output(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(kWait) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QByteArray();
    return process.readAllStandardOutput();
}
}

class TestXDisplay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void windowClassIsTheDesktopEntrys();
    void startsOnASessionBusThatNeverAnswers();

private:
    // The id of the top-level window with this title, or empty.
    QString windowTitled(const QString &title) const;

    QProcess m_server;
    QProcessEnvironment m_environment;
    QTemporaryDir m_home;
};

void TestXDisplay::initTestCase()
{
    for (const char *tool : { "Xvfb", "xprop", "xwininfo" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("needs %1 (packages xvfb, x11-utils)").arg(QString::fromLatin1(tool))));
    }
    QVERIFY(m_home.isValid());
    // A display of its own, on a local socket only; it says its number when ready.
    m_server.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                             QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                             QStringLiteral("1280x1024x24") });
    QVERIFY2(m_server.waitForStarted(), qPrintable(m_server.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(m_server.canReadLine() || m_server.state() != QProcess::Running, kWait);
    const QByteArray display = m_server.readLine().trimmed();
    QVERIFY2(!display.isEmpty(), m_server.readAllStandardError().constData());

    m_environment = QProcessEnvironment::systemEnvironment();
    m_environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display));
    m_environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    for (const char *folder : { "CONFIG", "DATA", "STATE" }) {
        const QString name = QStringLiteral("XDG_%1_HOME").arg(QString::fromLatin1(folder));
        m_environment.insert(name, m_home.path() + QLatin1Char('/') + name);
    }
}

void TestXDisplay::cleanupTestCase()
{
    if (m_server.state() == QProcess::Running) {
        m_server.terminate();
        m_server.waitForFinished(kWait);
    }
}

QString TestXDisplay::windowTitled(const QString &title) const
{
    // Lines such as:      0x400007 "Communication Serial Port": ("tarvel" "tarvel")  ...
    const QString tree = QString::fromUtf8(output(QStringLiteral("xwininfo"), { QStringLiteral("-root"), QStringLiteral("-tree") },
                                                  m_environment));
    const QRegularExpression line(QStringLiteral("^\\s*(0x[0-9a-f]+) \"") + QRegularExpression::escape(title) + QStringLiteral("\""),
                                  QRegularExpression::MultilineOption);
    return line.match(tree).captured(1);
}

void TestXDisplay::windowClassIsTheDesktopEntrys()
{
    QFile entry(QStringLiteral(TARVEL_DESKTOP_ENTRY));
    QVERIFY(entry.open(QIODevice::ReadOnly));
    const QString wanted = QRegularExpression(QStringLiteral("^StartupWMClass=(.*)$"), QRegularExpression::MultilineOption)
                               .match(QString::fromUtf8(entry.readAll()))
                               .captured(1)
                               .trimmed();
    QVERIFY(!wanted.isEmpty());

    QProcess program;
    program.setProcessEnvironment(m_environment);
    program.start(QStringLiteral(TARVEL_BINARY), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    QString id;
    QTRY_VERIFY_WITH_TIMEOUT(!(id = windowTitled(QStringLiteral("Communication Serial Port"))).isEmpty()
                                 || program.state() != QProcess::Running,
                             kWait);
    const QByteArray said = output(QStringLiteral("xprop"), { QStringLiteral("-id"), id, QStringLiteral("WM_CLASS") },
                                   m_environment);
    // A program that ended by itself says why below.
    if (program.state() == QProcess::Running) {
        program.terminate();
        QVERIFY(program.waitForFinished(kWait));
    }
    // The X server's own words too: the program may have found no display.
    QVERIFY2(!id.isEmpty(), qPrintable(QStringLiteral("%1, exit code %2: %3\nX server %4: %5")
                                           .arg(program.exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                                                              : QStringLiteral("ended"))
                                           .arg(program.exitCode())
                                           .arg(QString::fromLocal8Bit(program.readAllStandardError()))
                                           .arg(m_server.state() == QProcess::Running ? QStringLiteral("running")
                                                                                       : QStringLiteral("gone"))
                                           .arg(QString::fromLocal8Bit(m_server.readAllStandardError()))));
    // Docks group the window with its launcher by either part; both name the program.
    QCOMPARE(QString::fromUtf8(said).trimmed(),
             QStringLiteral("WM_CLASS(STRING) = \"%1\", \"%1\"").arg(wanted));
}

void TestXDisplay::startsOnASessionBusThatNeverAnswers()
{
    // Qt's accessibility bridge, tray and theme ask the session bus at the window's first show.
    MuteBusPeer mute;
    QVERIFY2(mute.isValid(), qPrintable(mute.why()));
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QString::fromUtf8(mute.address()));
    QProcess program;
    program.setProcessEnvironment(environment);
    QElapsedTimer took;
    took.start();
    program.start(QStringLiteral(TARVEL_BINARY), { QStringLiteral("--quit-when-shown") });
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    const bool ended = program.waitForFinished(kWait);
    if (!ended) {
        program.kill();
        program.waitForFinished(kWait);
    }
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    QVERIFY2(ended, qPrintable(QStringLiteral("not shown within %1 ms: %2").arg(kWait).arg(said)));
    qInfo("shown and ended after %lld ms", took.elapsed());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("did not answer")) && said.contains(QStringLiteral("given up")), qPrintable(said));
}

QTEST_GUILESS_MAIN(TestXDisplay)
#include "tst_xdisplay.moc"
