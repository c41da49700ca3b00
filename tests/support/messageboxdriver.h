#pragma once

#include <QMessageBox>
#include <QString>

#include <QTimer>

#include <functional>

// Finds the message box the program has open and answers it, the way a user would.
namespace MessageBoxDriver {
// While it lives, answers every message box that opens with `button`, after
// handing it to `inspect`; counts them. Use it around a call that may block on a box.
class Answerer
{
public:
    explicit Answerer(QMessageBox::StandardButton button, std::function<void(QMessageBox *)> inspect = {});
    int count() const { return m_count; }
    QString lastText() const { return m_lastText; }

private:
    QTimer m_timer;
    int m_count = 0;
    QString m_lastText;
};

// The visible message box, or nullptr; waits up to timeoutMs while events run.
QMessageBox *waitForBox(int timeoutMs = 3000); // milliseconds
// Presses the given button of the visible box; false when there is none.
bool press(QMessageBox::StandardButton button, int timeoutMs = 3000); // milliseconds
// Every message box currently visible.
QList<QMessageBox *> visibleBoxes();
}
