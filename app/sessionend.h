#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

// Logoff and shutdown on Windows. WM_ENDSESSION, sent to every top-level window,
// says the session really ends (WM_QUERYENDSESSION only asks, and another program
// may still cancel); once its handling returns the process may be ended at any
// moment, so ending()'s receivers do their work before they return.
class SessionEnd : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    // Filters the application's native events while it lives.
    explicit SessionEnd(QObject *parent = nullptr);
    ~SessionEnd() override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // Once, at the first WM_ENDSESSION that ends the session.
    void ending();

private:
    bool m_ended = false;
};
