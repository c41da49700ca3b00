#include "ser2netpeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>

namespace {
constexpr int kStartWait = 10000; // milliseconds
}

QString Ser2netPeer::program()
{
    // Debian puts it in /usr/sbin, which a user's PATH may lack.
    QString path = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(QStringLiteral("ser2net"), { QStringLiteral("/usr/sbin"),
                                                                          QStringLiteral("/usr/local/sbin") });
    return path;
}

quint16 Ser2netPeer::freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

Ser2netPeer::Ser2netPeer(const QString &device)
    : m_device(device)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

Ser2netPeer::~Ser2netPeer()
{
    stop();
}

bool Ser2netPeer::accepts(quint16 port) const
{
    // Read from the kernel's table, not by connecting: a probe connection would make
    // ser2net open the device, and the next client would find it in use.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QByteArray listening = QByteArray(" 0100007F:") + QByteArray::number(port, 16).toUpper().rightJustified(4, '0')
        + QByteArray(" 00000000:0000 0A ");
    return table.readAll().contains(listening);
}

bool Ser2netPeer::hasDeviceOpen() const
{
    if (!isRunning())
        return false;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(m_process.processId());
    const QString device = QFileInfo(m_device).canonicalFilePath();
    const auto entries = QDir(fds).entryInfoList(QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &fd : entries) {
        if (fd.symLinkTarget() == device)
            return true;
    }
    return false;
}

bool Ser2netPeer::start()
{
    const QString exe = program();
    if (exe.isEmpty()) {
        m_error = QStringLiteral("ser2net not found (scripts/setup.sh installs it)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (m_rawPort == 0) {
        m_rawPort = freePort();
        m_telnetPort = freePort();
        while (m_telnetPort == m_rawPort)
            m_telnetPort = freePort();
    }
    // kickolduser: a connection that comes while the last one is still being torn
    // down takes over, as a reconnecting client must.
    const QString config = QStringLiteral("%YAML 1.1\n---\n"
                                          "connection: &raw\n"
                                          "  accepter: tcp,127.0.0.1,%1\n"
                                          "  connector: serialdev,%3,9600n81,local\n"
                                          "  options:\n"
                                          "    kickolduser: true\n"
                                          "connection: &telnet\n"
                                          "  accepter: telnet(rfc2217),tcp,127.0.0.1,%2\n"
                                          "  connector: serialdev,%3,9600n81,local\n"
                                          "  options:\n"
                                          "    kickolduser: true\n")
                               .arg(m_rawPort)
                               .arg(m_telnetPort)
                               .arg(m_device);
    const QString file = m_dir.filePath(QStringLiteral("ser2net.yaml"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(config.toUtf8()) < 0) {
        m_error = QStringLiteral("cannot write ") + file;
        return false;
    }
    f.close();
    m_process.start(exe, { QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-u"), QStringLiteral("-c"),
                           file, QStringLiteral("-P"), m_dir.filePath(QStringLiteral("ser2net.pid")) });
    if (!m_process.waitForStarted()) {
        m_error = QStringLiteral("ser2net does not start: ") + m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(kStartWait);
    while (!(accepts(m_rawPort) && accepts(m_telnetPort))) {
        if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
            m_error = QStringLiteral("ser2net does not take connections: ")
                + QString::fromLocal8Bit(m_process.readAll());
            stop();
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

void Ser2netPeer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(kStartWait)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
