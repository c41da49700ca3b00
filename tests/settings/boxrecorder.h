#pragma once

#include "messageboxdriver.h"

#include <QAbstractButton>
#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

// Answers every message box with OK while it lives, noting what each one showed.
// The boxes the code under test shows block in their own event loop, so they are
// answered from a timer that runs inside that loop.
class BoxRecorder : public QObject
{
public:
    struct Box
    {
        QString text;
        QString caption;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
    };

    BoxRecorder()
    {
        connect(&m_timer, &QTimer::timeout, this, &BoxRecorder::answer);
        m_timer.start(kPollInterval);
    }

    const QList<Box> &boxes() const { return m_boxes; }
    QStringList texts() const
    {
        QStringList t;
        for (const Box &b : m_boxes)
            t.append(b.text);
        return t;
    }

private:
    static constexpr int kPollInterval = 2; // milliseconds

    void answer()
    {
        const auto visible = MessageBoxDriver::visibleBoxes();
        for (QMessageBox *box : visible) {
            m_boxes.append({ box->text(), box->windowTitle(), box->icon(), box->standardButtons() });
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        }
    }

    QTimer m_timer;
    QList<Box> m_boxes;
};
