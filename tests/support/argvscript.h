#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A small program for the alert command: a shell script that writes each of its
// arguments on a line of a file, through a side file so nobody reads half of it.
class ArgvScript
{
public:
    ArgvScript();
    bool isValid() const { return !m_program.isEmpty(); }
    QString program() const { return m_program; }
    // The arguments of the last run; empty until one has written them.
    QStringList written() const;
    // Forgets the last run.
    void clear();
    // A path in the same folder where no program is.
    QString missingProgram() const { return m_dir.filePath(QStringLiteral("no-such-program")); }
    QString folder() const { return m_dir.path(); }

private:
    QString argvFile() const { return m_dir.filePath(QStringLiteral("argv.txt")); }

    QTemporaryDir m_dir;
    QString m_program;
};
