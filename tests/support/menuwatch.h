#pragma once

#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <functional>

// Hands the next popup menu that opens to answer, then closes it. The watch
// lives with context, so it ends with the widget whose menu it waits for.
inline void whenMenuShown(QObject *context, std::function<void(QMenu *)> answer)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, answer] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        poll->stop();
        poll->deleteLater();
        answer(menu);
        menu->close();
    });
    poll->start(10); // milliseconds
}
