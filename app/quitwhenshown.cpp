#include "quitwhenshown.h"

#include "consoletext.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QWidget>

#include <cstdio>

namespace {
constexpr int kGiveUp = 30000; // milliseconds
}

QuitWhenShown::QuitWhenShown(QObject *parent)
    : QObject(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
    m_giveUp.setSingleShot(true);
    m_giveUp.setInterval(kGiveUp);
    connect(&m_giveUp, &QTimer::timeout, this, [this] { fail(QStringLiteral("the window was not painted in time")); });
    m_giveUp.start();
}

void QuitWhenShown::watch(QWidget &window)
{
    m_window = &window;
    window.update();
}

bool QuitWhenShown::eventFilter(QObject *watched, QEvent *event)
{
    if (m_ended)
        return false;
    if (event->type() == QEvent::Show) {
        if (auto *box = qobject_cast<QMessageBox *>(watched))
            fail(QStringLiteral("a box came up before the window was shown: ") + box->text());
    } else if (event->type() == QEvent::Paint && watched == m_window.data()) {
        m_ended = true;
        // After this paint and its flush.
        QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
    }
    return false;
}

void QuitWhenShown::fail(const QString &why)
{
    if (m_ended)
        return;
    m_ended = true;
    // A box's text may name what the store holds.
    ConsoleText::say(stderr, why);
    // Ends the box's loop, or keeps it from starting; and, posted, the main loop
    // when it has not started yet.
    QCoreApplication::exit(1);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
}
