#pragma once

#include <QMessageBox>
#include <QString>

// Finds the message box the program has open and answers it, the way a user would.
namespace MessageBoxDriver {
// The visible message box, or nullptr; waits up to timeoutMs while events run.
QMessageBox *waitForBox(int timeoutMs = 3000); // milliseconds
// Presses the given button of the visible box; false when there is none.
bool press(QMessageBox::StandardButton button, int timeoutMs = 3000); // milliseconds
// Every message box currently visible.
QList<QMessageBox *> visibleBoxes();
}
