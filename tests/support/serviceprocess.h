#pragma once

#include <QDate>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <utility>

// One tarvel-capture process on its own store, lock and socket in a folder of the test's,
// with no display and no session bus.
class ServiceProcess
{
public:
    ServiceProcess(const QString &binary, const QString &root);
    ~ServiceProcess();
    ServiceProcess(const ServiceProcess &) = delete;
    ServiceProcess &operator=(const ServiceProcess &) = delete;

    QString store() const { return m_root + QStringLiteral("/tarvel-capture.conf"); }
    QString capture() const { return m_root + QStringLiteral("/capture"); }
    // Its XDG_RUNTIME_DIR: a window given the same finds it.
    QString runtime() const { return m_root + QStringLiteral("/run"); }
    QString dayFile(const QDate &day = QDate::currentDate()) const;
    // Its viewers' socket.
    QString viewerSocket() const { return runtime() + QStringLiteral("/tarvel-capture/viewers"); }

    // A store naming the device behind Com1 and the capture folder, then whatever else is given.
    bool writeStore(const QString &device, const QByteArray &more = {}) const;
    // Starts the program, under a wrapper (faketime) when one is given, with more arguments.
    void start(const QStringList &wrapper = {}, const QStringList &arguments = {});
    // A variable the next start gives the program, as a service manager would (NOTIFY_SOCKET).
    void setVariable(const QString &name, const QString &value) { m_variables.insert(name, value); }
    // Waits until the log holds the text.
    bool waitForLog(const QString &text, int timeoutMs = 30000); // milliseconds
    // The log so far.
    QString log();
    // SIGTERM, as systemd's stop sends it; the exit status, or -1 when it did not end normally.
    int stop();
    void kill();
    // tarvel-capture --status on the same store: its exit status and what it printed.
    std::pair<int, QString> status() const;
    // tarvel-capture --coverage DAY on the same store, under the wrapper: its exit status and what it printed.
    std::pair<int, QString> coverage(const QString &day, const QStringList &wrapper = {}) const;
    QProcess &process() { return m_process; }
    // Its resident memory (VmRSS) in KiB; -1 when it cannot be read.
    qint64 residentKiB() const;

private:
    // With a wrapper (faketime), what its preload needs beside a sanitizer build.
    QProcessEnvironment environment(const QStringList &wrapper = {}) const;

    QString m_binary;
    QString m_root;
    QProcess m_process;
    QString m_log;
    QProcessEnvironment m_variables;
};
