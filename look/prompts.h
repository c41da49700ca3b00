#pragma once

#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// The message boxes the program shows, all captioned with the application title
// unless said otherwise. Each returns when the user has answered.
namespace Prompts {
// A handler's failure: the description, an OK button only, no icon.
void showFailure(QWidget *parent, const QString &description);
// A failure found in continue-on-error mode: the description, exclamation icon, OK only.
void showExclamation(QWidget *parent, const QString &description);
// The error prompt of a port event: message errorText, caption
// "Click Cancel to quit, OK to ignore.", OK (default) and Cancel, no icon.
// True when the answer was OK. While it is open, *open points at it.
bool askErrorPrompt(QWidget *parent, const QString &errorText, QPointer<QMessageBox> *open = nullptr);
// Gives a box the window's face (a box is a window of its own and does not take its
// parent's; the desktop's message face may be one the system lacks, drawn in a serif
// stand-in) and widens it so that a window manager shows its whole title.
void dress(QMessageBox &box);
// Answers an open error prompt as the user would.
void answerErrorPrompt(QMessageBox *prompt, bool ok);
}
