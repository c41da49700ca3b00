#pragma once

#include <QString>

#include <cstdio>

// The capture service's log: what the window would say in a box or a status line, one
// line per event with a priority. Under systemd a line goes to the journal through
// standard error with its priority in front ("<4>..."), as sd-daemon(3) reads it; run from
// a terminal it reads "tarvel-capture: ..."; on Windows it is also appended to a file.
class ServiceLog
{
public:
    // syslog's priorities, which the journal keeps.
    enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

    explicit ServiceLog(std::FILE *stream = stderr);
    ~ServiceLog();
    ServiceLog(const ServiceLog &) = delete;
    ServiceLog &operator=(const ServiceLog &) = delete;

    // Appends every line to this file too; false when it cannot be opened (errorString()).
    bool setFile(const QString &path);
    // Why the last line did not reach the file; empty while it does.
    QString errorString() const { return m_errorString; }

    void write(Priority priority, const QString &text);
    void error(const QString &text) { write(Priority::Error, text); }
    void warning(const QString &text) { write(Priority::Warning, text); }
    void notice(const QString &text) { write(Priority::Notice, text); }
    void info(const QString &text) { write(Priority::Info, text); }

private:
    std::FILE *m_stream = nullptr;
    std::FILE *m_file = nullptr;
    bool m_journal = false; // standard error is the journal's stream
    QString m_errorString;
};
