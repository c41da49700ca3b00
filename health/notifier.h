#pragma once

#include <QObject>
#include <QString>

// Shows a message on the desktop, outside the window. A failure does not come
// back from notify(): it may only be known later, so failed() reports it.
class Notifier : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // urgent: an alarm, which should stay until read; else a notice.
    virtual void notify(const QString &summary, const QString &body, bool urgent) = 0;
    // What is known to be wrong before anything is sent; empty when nothing is.
    virtual QString knownProblem() const { return {}; }

Q_SIGNALS:
    void failed(const QString &description);
    void delivered();
};
