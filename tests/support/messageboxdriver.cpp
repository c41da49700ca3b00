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
