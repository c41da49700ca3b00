#include "alertcommand.h"

#include <QProcess>

bool AlertCommand::run(const QString &event, const QString &channel, const QString &detail)
{
    if (m_program.isEmpty())
        return true;
    QProcess process;
    process.setProgram(m_program);
    process.setArguments({ event, channel, detail });
    // Its output is the site's business; it must not write into our terminal or logs.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        m_errorString = QStringLiteral("The alert command %1 did not start: %2").arg(m_program, process.errorString());
        return false;
    }
    m_errorString.clear();
    return true;
}
