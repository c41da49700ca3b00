#pragma once

class QWidget;

// For --quit-when-shown: ends the program with status 0 once the window's first
// frame has been painted, or with status 1 if that has not happened in time.
namespace QuitWhenShown {
void arm(QWidget &window);
}
