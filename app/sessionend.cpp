#include "sessionend.h"

#include <QCoreApplication>

#include <windows.h>

SessionEnd::SessionEnd(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installNativeEventFilter(this);
}

SessionEnd::~SessionEnd()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeNativeEventFilter(this);
}

bool SessionEnd::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result)
{
    Q_UNUSED(result);
    if (eventType != "windows_generic_MSG" && eventType != "windows_dispatcher_MSG")
        return false;
    const MSG *msg = static_cast<const MSG *>(message);
    // Each top-level window gets one; wParam FALSE: the end was cancelled.
    if (msg->message != WM_ENDSESSION || msg->wParam == FALSE || m_ended)
        return false;
    m_ended = true;
    Q_EMIT ending();
    // Qt's own handling goes on: it ends the event loop.
    return false;
}
