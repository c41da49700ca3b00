#include "winepty.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {
constexpr int kWait = 20000; // milliseconds; Wine starting a Linux program on a busy machine
const QString kShell = QStringLiteral("Z:/bin/sh");

// Waits for a file the Linux side makes, letting events run meanwhile.
bool waitForFile(const QString &path)
{
    QDeadlineTimer deadline(kWait);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(10); // as QTRY_VERIFY polls: nothing tells Windows about a Linux file
    }
    return true;
}
}

WinePtyPair::WinePtyPair(int firstPort, int secondPort)
    : m_first(firstPort)
    , m_second(secondPort)
{
}

WinePtyPair::~WinePtyPair()
{
    if (m_dir.isEmpty())
        return;
    pull();
    QProcess::startDetached(kShell, { QStringLiteral("-c"),
                                      QStringLiteral("rm -f '%1/dosdevices/com%2' '%1/dosdevices/com%3'; rm -rf '%4'")
                                          .arg(m_prefix).arg(m_first).arg(m_second).arg(m_dir) });
}

bool WinePtyPair::start(QString *why)
{
    m_prefix = qEnvironmentVariable("WINEPREFIX");
    if (m_prefix.isEmpty() || !QFileInfo::exists(windowsPath(m_prefix + QStringLiteral("/dosdevices")))) {
        *why = QStringLiteral("needs Wine with WINEPREFIX set: a pseudo-terminal pair stands in for the cable");
        return false;
    }
    if (!QFileInfo::exists(QStringLiteral("Z:/usr/bin/socat"))) {
        *why = QStringLiteral("needs socat on the Linux side");
        return false;
    }
    // One folder per pair: the last one's is still being removed.
    static int pairs = 0;
    m_dir = QStringLiteral("/tmp/tarvel-compair-%1-%2-%3")
                .arg(QCoreApplication::applicationPid())
                .arg(m_first)
                .arg(++pairs);
    if (!QDir().mkpath(windowsPath(m_dir))) {
        *why = QStringLiteral("cannot make ") + m_dir;
        return false;
    }
    if (!plugIn()) {
        *why = QStringLiteral("socat did not make the pseudo-terminals");
        return false;
    }
    // Wine looks COM<n> up in the prefix's dosdevices at every open.
    if (!runUnix(QStringLiteral("ln -sfn '%1/a' '%2/dosdevices/com%3' && ln -sfn '%1/b' '%2/dosdevices/com%4'")
                     .arg(m_dir, m_prefix).arg(m_first).arg(m_second))) {
        *why = QStringLiteral("cannot name the pseudo-terminals COM%1 and COM%2").arg(m_first).arg(m_second);
        return false;
    }
    return true;
}

bool WinePtyPair::plugIn()
{
    // Wine does not see a link to a device as a file, so the Linux side says when
    // both are there.
    const QString a = m_dir + QStringLiteral("/a");
    const QString b = m_dir + QStringLiteral("/b");
    return runUnix(QStringLiteral("rm -f '%2' '%3'; socat pty,raw,echo=0,link='%2' pty,raw,echo=0,link='%3' "
                                  "</dev/null >/dev/null 2>&1 & echo $! > '%1/pid'; "
                                  "while [ ! -e '%2' ] || [ ! -e '%3' ]; do sleep 0.05; done")
                       .arg(m_dir, a, b));
}

bool WinePtyPair::pull()
{
    // socat removes its links as it ends.
    return runUnix(QStringLiteral("kill \"$(cat '%1/pid')\"; while [ -e '%1/a' ] || [ -e '%1/b' ]; do sleep 0.05; done")
                       .arg(m_dir));
}

bool WinePtyPair::runUnix(const QString &command)
{
    const QString mark = QStringLiteral("%1/done-%2").arg(m_dir).arg(++m_runs);
    QFile::remove(windowsPath(mark));
    // A Linux program's end is not a Windows process's end to Wine: it leaves a mark instead.
    QProcess::startDetached(kShell, { QStringLiteral("-c"), QStringLiteral("%1; touch '%2'").arg(command, mark) });
    const bool done = waitForFile(windowsPath(mark));
    QFile::remove(windowsPath(mark));
    return done;
}
