/*
 * Writes a shell script into a temporary folder and reads back the arguments of its last run. The
 * constructor sets m_program last, so a failed step leaves isValid() false.
 */
#include "argvscript.h"

#include <QFile>

ArgvScript::ArgvScript()
{
    if (!m_dir.isValid())
        return;
    const QString path = m_dir.filePath(QStringLiteral("alert.sh"));
    QFile script(path);
    if (!script.open(QIODevice::WriteOnly))
        return;
    const QByteArray out = argvFile().toUtf8();
    const QByteArray text = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + out + ".part' && mv '"
        + out + ".part' '" + out + "'\n";
    if (script.write(text) != text.size() || !script.flush())
        return;
    // Linux refuses to run a file that is still open for writing.
    script.close();
    if (!script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return;
    m_program = path;
}

QStringList ArgvScript::written() const
{
    QFile file(argvFile());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    text.chop(1); // the last line's break
    // Unchopped, "a\nb\n" would give a third, empty entry.
    return text.split(QLatin1Char('\n'));
}

void ArgvScript::clear()
{
    QFile::remove(argvFile());
}
