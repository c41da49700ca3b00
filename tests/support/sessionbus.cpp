#include "sessionbus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>

#include <csignal>

namespace {
constexpr int kStartTimeout = 10000; // milliseconds

QByteArray configFor(const QString &socket)
{
    return "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>unix:path=" + socket.toUtf8() + "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
}
}

SessionBus::SessionBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_why = QStringLiteral("dbus-daemon is not installed (scripts/setup.sh installs it)");
        return;
    }
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    const QString config = m_dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(configFor(m_dir.filePath(QStringLiteral("bus")))) < 0
        || !file.flush()) {
        m_why = QStringLiteral("cannot write %1: %2").arg(config, file.errorString());
        return;
    }
    file.close();
    m_daemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_daemon.start(daemon, { QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                             QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1") });
    if (!m_daemon.waitForStarted(kStartTimeout)) {
        m_why = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // It prints its address once it listens.
    const QDeadlineTimer deadline(kStartTimeout);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && m_daemon.state() == QProcess::Running) {
        m_daemon.waitForReadyRead(int(deadline.remainingTime()));
        out += m_daemon.readAllStandardOutput();
    }
    const QString address = QString::fromUtf8(out).trimmed();
    if (address.isEmpty())
        m_why = QStringLiteral("dbus-daemon printed no address");
    else
        m_address = address;
}

SessionBus::~SessionBus()
{
    if (m_daemon.state() == QProcess::NotRunning)
        return;
    resume();
    m_daemon.terminate();
    if (!m_daemon.waitForFinished(kStartTimeout))
        m_daemon.kill();
    m_daemon.waitForFinished(kStartTimeout);
}

void SessionBus::useForThisProcess() const
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toUtf8());
}

bool SessionBus::pause()
{
    if (m_daemon.state() != QProcess::Running || ::kill(pid_t(m_daemon.processId()), SIGSTOP) != 0)
        return false;
    m_paused = true;
    return true;
}

bool SessionBus::resume()
{
    if (!m_paused)
        return true;
    if (::kill(pid_t(m_daemon.processId()), SIGCONT) != 0)
        return false;
    m_paused = false;
    return true;
}
