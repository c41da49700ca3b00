#pragma once

#include "notifier.h"

class ServiceLog;

// Where the service's alarms go instead of the desktop: a line in its log each, a warning
// for an alarm and a notice for the one that clears it. Never fails.
class LogNotifier : public Notifier
{
    Q_OBJECT

public:
    explicit LogNotifier(ServiceLog &log, QObject *parent = nullptr);

    void notify(const QString &summary, const QString &body, bool urgent) override;

private:
    ServiceLog &m_log;
};
