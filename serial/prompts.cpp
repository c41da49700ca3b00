#include "prompts.h"

#include "apptitle.h"

#include <QMessageBox>

namespace {
QMessageBox::StandardButton run(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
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

bool Prompts::askErrorPrompt(QWidget *parent, const QString &errorText)
{
    return run(parent, QMessageBox::NoIcon, QStringLiteral("Click Cancel to quit, OK to ignore."), errorText,
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
        == QMessageBox::Ok;
}
