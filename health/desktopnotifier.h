#pragma once

#include "notifier.h"

// Freedesktop notifications over the session bus. The call is sent without
// waiting for the answer, so a notification service that hangs holds up nothing.
class DesktopNotifier : public Notifier
{
    Q_OBJECT

public:
    using Notifier::Notifier;

    void notify(const QString &summary, const QString &body, bool urgent) override;
};
