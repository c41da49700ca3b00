#include "alertcommand.h"

#include <QProcess>

#ifdef TARVEL_DESKTOP_NOTIFICATIONS
#include "sessionbusprobe.h"
#endif

QString AlertCommand::fitted(const QString &detail)
{
    if (detail.size() <= kMaxDetail)
        return detail;
    const QString note = QStringLiteral(" [cut: %1 characters in all]").arg(detail.size());
    qsizetype keep = kMaxDetail - note.size();
    if (detail.at(keep - 1).isHighSurrogate())
        --keep; // never half a character
    return detail.left(keep) + note;
}

bool AlertCommand::run(const QString &event, const QString &channel, const QString &detail)
{
    if (m_program.isEmpty())
        return true;
    QProcess process;
    process.setProgram(m_program);
    process.setArguments({ event, channel, fitted(detail) });
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    // The site's program gets the session bus we were started with, even one we set aside.
    process.setProcessEnvironment(SessionBusProbe::childEnvironment());
#endif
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
