#include "lognotifier.h"

#include "servicelog.h"

LogNotifier::LogNotifier(ServiceLog &log, QObject *parent)
    : Notifier(parent)
    , m_log(log)
{
}

void LogNotifier::notify(const QString &summary, const QString &body, bool urgent)
{
    m_log.write(urgent ? ServiceLog::Priority::Warning : ServiceLog::Priority::Notice, summary + QStringLiteral(": ") + body);
    Q_EMIT delivered();
}
