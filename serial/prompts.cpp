/*
 * Shows modal message boxes through one helper that blocks in a nested event loop until answered,
 * and lets code running in that loop answer an open error prompt.
 */
#include "prompts.h"

#include "apptitle.h"

#include <QMessageBox>

namespace {
QMessageBox::StandardButton run(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, QPointer<QMessageBox> *open = nullptr)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    // Set before exec() blocks. The box lives on this stack frame, and the QPointer turns null
    // when it goes.
    if (open)
        *open = &box;
    return static_cast<QMessageBox::StandardButton>(box.exec());
}
}

void Prompts::showFailure(QWidget *parent, const QString &description)
{
    run(parent, QMessageBox::NoIcon, appTitle(), description, QMessageBox::Ok, QMessageBox::Ok);
}

void Prompts::showExclamation(QWidget *parent, const QString &description)
{
    run(parent, QMessageBox::Warning, appTitle(), description, QMessageBox::Ok, QMessageBox::Ok);
}

bool Prompts::askErrorPrompt(QWidget *parent, const QString &errorText, QPointer<QMessageBox> *open)
{
    // Escape or closing the window counts as Cancel, so it returns false.
    return run(parent, QMessageBox::NoIcon, QStringLiteral("Click Cancel to quit, OK to ignore."), errorText,
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, open)
        == QMessageBox::Ok;
}

void Prompts::answerErrorPrompt(QMessageBox *prompt, bool ok)
{
    // Ends the exec() in run() with this button as its result; null means nothing is left to
    // answer.
    if (prompt)
        prompt->done(ok ? QMessageBox::Ok : QMessageBox::Cancel);
}
