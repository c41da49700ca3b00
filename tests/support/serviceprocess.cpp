#include "serviceprocess.h"

#include "testfiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>

namespace {
constexpr int kWaitMs = 30000; // a sanitizer build on a busy machine; a due line comes far sooner
}

ServiceProcess::ServiceProcess(const QString &binary, const QString &root)
    : m_binary(binary)
    , m_root(root)
{
    QDir().mkpath(runtime());
}

ServiceProcess::~ServiceProcess()
{
    kill();
}

QString ServiceProcess::dayFile(const QDate &day) const
{
    return capture() + QLatin1Char('/') + day.toString(QStringLiteral("MMddyy")) + QStringLiteral(".txt");
}

bool ServiceProcess::writeStore(const QString &device, const QByteArray &more) const
{
    return writeFile(store(), "[Ports]\nCom1=" + device.toUtf8() + "\n[Capture]\nFolder=" + capture().toUtf8() + "\n" + more);
}

QProcessEnvironment ServiceProcess::environment(const QStringList &wrapper) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime());
    if (!wrapper.isEmpty()) {
        // A wrapper's preloaded library (faketime's) comes before a sanitizer build's runtime.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) + QStringLiteral("verify_asan_link_order=0"));
    }
    return env;
}

void ServiceProcess::start(const QStringList &wrapper, const QStringList &more)
{
    QProcessEnvironment env = environment(wrapper);
    // Nothing of a desktop: no display, and a session bus that is not there.
    for (const char *name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    env.insert(m_variables);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A test that dies takes its service with it: one left behind would open the next
    // pseudo-terminal that gets its device's number, and take another test's records.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    QStringList arguments = wrapper;
    arguments << m_binary << QStringLiteral("--config") << store() << more;
    m_process.start(arguments.takeFirst(), arguments);
}

bool ServiceProcess::waitForLog(const QString &text, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!log().contains(text)) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning)
            return log().contains(text);
        m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return true;
}

QString ServiceProcess::log()
{
    m_log += QString::fromUtf8(m_process.readAll());
    return m_log;
}

int ServiceProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return m_process.exitCode();
    ::kill(pid_t(m_process.processId()), SIGTERM);
    if (!m_process.waitForFinished(kWaitMs))
        return -1;
    log();
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

void ServiceProcess::kill()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(kWaitMs);
}

std::pair<int, QString> ServiceProcess::status() const
{
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(m_binary, { QStringLiteral("--config"), store(), QStringLiteral("--status") });
    if (!process.waitForFinished(kWaitMs))
        return { -1, {} };
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
}

std::pair<int, QString> ServiceProcess::coverage(const QString &day, const QStringList &wrapper) const
{
    QProcess process;
    process.setProcessEnvironment(environment(wrapper));
    QStringList arguments = wrapper;
    arguments << m_binary << QStringLiteral("--config") << store() << QStringLiteral("--coverage") << day;
    process.start(arguments.takeFirst(), arguments);
    if (!process.waitForFinished(kWaitMs))
        return { -1, {} };
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()) };
}

qint64 ServiceProcess::residentKiB() const
{
    QFile status(QStringLiteral("/proc/%1/status").arg(m_process.processId()));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}
