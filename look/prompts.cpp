#include "prompts.h"

#include "apptitle.h"
#include "formlook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {
constexpr int kTitleBarExtras = 120; // pixels: the window manager's buttons and margins beside the title
constexpr qreal kTitleScale = 1.2;   // title bars often use a larger face than the box
}

// A message box sizes itself to its text only, and a window manager cuts a longer
// title short; the error prompt's title is its instruction, so every box is made
// wide enough for its whole title.
void Prompts::dress(QMessageBox &box)
{
    box.setFont(FormLook::face(box.font()));
    QFont title = QApplication::font();
    title.setBold(true);
    if (title.pointSizeF() > 0)
        title.setPointSizeF(title.pointSizeF() * kTitleScale);
    const int wanted = QFontMetrics(title).horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
}

namespace {
QMessageBox::StandardButton run(QWidget *parent, QMessageBox::Icon icon, const QString &caption,
                                const QString &text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton defaultButton, QPointer<QMessageBox> *open = nullptr)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    Prompts::dress(box);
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
    return run(parent, QMessageBox::NoIcon, QStringLiteral("Click Cancel to quit, OK to ignore."), errorText,
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok, open)
        == QMessageBox::Ok;
}

void Prompts::answerErrorPrompt(QMessageBox *prompt, bool ok)
{
    if (prompt)
        prompt->done(ok ? QMessageBox::Ok : QMessageBox::Cancel);
}
