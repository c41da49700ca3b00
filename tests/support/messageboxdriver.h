#pragma once

#include <QMessageBox>
#include <QString>

#include <QStringList>
#include <QTimer>

#include <functional>

// Finds the message box the program has open and answers it, the way a user would.
namespace MessageBoxDriver {
// What a box showed.
struct Box
{
    QString text;
    QString caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
};

// While it lives, answers every message box that opens with `button` (the code
// that shows a box blocks in the box's own loop, so this runs from a timer inside
// it), after handing the box to `inspect`; notes what each box showed.
class Answerer
{
public:
    explicit Answerer(QMessageBox::StandardButton button = QMessageBox::Ok,
                      std::function<void(QMessageBox *)> inspect = {});
    int count() const { return int(m_boxes.size()); }
    const QList<Box> &boxes() const { return m_boxes; }
    QString lastText() const { return m_boxes.isEmpty() ? QString() : m_boxes.constLast().text; }
    QStringList texts() const;

private:
    QTimer m_timer;
    QList<Box> m_boxes;
};

// The visible message box, or nullptr; waits up to timeoutMs while events run.
QMessageBox *waitForBox(int timeoutMs = 3000); // milliseconds
// Presses the given button of the visible box; false when there is none.
bool press(QMessageBox::StandardButton button, int timeoutMs = 3000); // milliseconds
// Every message box currently visible.
QList<QMessageBox *> visibleBoxes();
}
