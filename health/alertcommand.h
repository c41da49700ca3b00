#pragma once

#include <QString>
#include <QStringList>

// The site's own alert program, run for every alarm and every notice that clears
// one with three arguments: the event's name, the channel and the detail text.
// No shell is involved, so nothing in the detail (a device name, a file system's
// error) can change what runs. The program is started and left to run: it never
// holds up the capture, and its failure to start only shows in errorString().
class AlertCommand
{
public:
    // The longest detail passed on: one argument may hold 128 KiB on Linux and a
    // whole command line 32,767 characters on Windows. A longer one is cut and says so.
    static constexpr qsizetype kMaxDetail = 16 * 1024; // characters

    // The detail as the program gets it: cut to kMaxDetail with what was cut said at its end.
    static QString fitted(const QString &detail);

    // The program: an absolute path, or a name looked up in PATH. Empty: none.
    void setProgram(const QString &program) { m_program = program.trimmed(); }
    QString program() const { return m_program; }

    // Starts the program; false (errorString()) when it could not be started.
    // True without doing anything when no program is set.
    bool run(const QString &event, const QString &channel, const QString &detail);

    // Why the last start failed; empty once a start worked.
    QString errorString() const { return m_errorString; }

private:
    QString m_program;
    QString m_errorString;
};
