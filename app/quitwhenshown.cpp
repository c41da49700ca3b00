#include "quitwhenshown.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {
constexpr int kGiveUp = 30000; // milliseconds

class FirstPaint : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            m_seen = true;
            // After this paint and its flush.
            QTimer::singleShot(0, this, [] { QCoreApplication::exit(0); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool m_seen = false;
};
}

void QuitWhenShown::arm(QWidget &window)
{
    window.installEventFilter(new FirstPaint(&window));
    window.update();
    QTimer::singleShot(kGiveUp, &window, [] {
        std::fputs("tarvel: the window was not painted in time\n", stderr);
        QCoreApplication::exit(1);
    });
}
