/*
 * Finds visible message boxes among the top-level widgets and answers them. press() waits through
 * waitForBox(), which lets events run between looks, while Answerer works from a timer and so can
 * answer a box whose exec() is blocking the test.
 */
#include "messageboxdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QTest>

QList<QMessageBox *> MessageBoxDriver::visibleBoxes()
{
    QList<QMessageBox *> boxes;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget *w : widgets) {
        if (auto *box = qobject_cast<QMessageBox *>(w); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

QMessageBox *MessageBoxDriver::waitForBox(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const auto boxes = visibleBoxes();
        if (!boxes.isEmpty())
            return boxes.last();
        // Checked after the look, so even a timeout of 0 looks once.
        if (deadline.hasExpired())
            return nullptr;
        QTest::qWait(5);
    }
}

bool MessageBoxDriver::press(QMessageBox::StandardButton button, int timeoutMs)
{
    QMessageBox *box = waitForBox(timeoutMs);
    if (!box)
        return false;
    QAbstractButton *b = box->button(button);
    if (!b)
        return false;
    b->click();
    return true;
}

MessageBoxDriver::Answerer::Answerer(QMessageBox::StandardButton button, std::function<void(QMessageBox *)> inspect)
{
    m_timer.setInterval(2); // milliseconds
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this, button, inspect] {
        const auto boxes = visibleBoxes();
        for (QMessageBox *box : boxes) {
            // Copied before the click, since the box may be gone once it is answered; texts()
            // reads these copies.
            m_boxes.append({ box->text(), box->windowTitle(), box->icon(), box->standardButtons() });
            if (inspect)
                inspect(box);
            // A box without the wanted button is ended with that button's code, so a blocked
            // exec() still returns.
            if (QAbstractButton *b = box->button(button))
                b->click();
            else
                box->done(button);
        }
    });
    m_timer.start();
}

QStringList MessageBoxDriver::Answerer::texts() const
{
    QStringList all;
    for (const Box &box : m_boxes)
        all.append(box.text);
    return all;
}
