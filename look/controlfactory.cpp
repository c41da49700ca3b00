#include "controlfactory.h"

#include "formlook.h"
#include "twips.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

void ControlFactory::setTextColor(QWidget *widget, const QColor &color)
{
    if (!color.isValid())
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

void ControlFactory::setBold(QWidget *widget, bool bold)
{
    // Set explicitly either way: a bold frame would otherwise pass its weight on.
    QFont font = widget->font();
    font.setBold(bold);
    widget->setFont(font);
}

QLabel *ControlFactory::label(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                              int width, int height, const Look &look)
{
    auto *label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setGeometry(twipsRect(left, top, width, height));
    label->setTextFormat(Qt::PlainText);
    if (look.bordered)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(look.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    setBold(label, look.bold);
    setTextColor(label, look.textColor);
    return label;
}

QPushButton *ControlFactory::button(QWidget *parent, const QString &name, const QString &caption, int left,
                                    int top, int width, int height, bool bold)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(twipsRect(left, top, width, height));
    setBold(button, bold);
    return button;
}

QRadioButton *ControlFactory::radio(QWidget *parent, const QString &name, const QString &caption, int left,
                                    int top, int width, int height, const QColor &textColor)
{
    auto *radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    radio->setGeometry(twipsRect(left, top, width, height));
    setBold(radio, false);
    setTextColor(radio, textColor);
    return radio;
}

QGroupBox *ControlFactory::frame(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                                 int width, int height, const QColor &textColor)
{
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    frame->setGeometry(twipsRect(left, top, width, height));
    setBold(frame, true);
    setTextColor(frame, textColor);
    return frame;
}

QComboBox *ControlFactory::list(QWidget *parent, const QString &name, int left, int top, int width, int height,
                                const QColor &background, const QColor &textColor)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    combo->setGeometry(twipsRect(left, top, width, height));
    setBold(combo, false);
    QPalette palette = combo->palette();
    palette.setColor(QPalette::Base, background);
    palette.setColor(QPalette::Button, background);
    // No colour given: the form's own, not whatever a frame around it passes on.
    const QPalette standard = FormLook::lightPalette();
    for (QPalette::ColorRole role : { QPalette::Text, QPalette::ButtonText, QPalette::WindowText })
        palette.setColor(role, textColor.isValid() ? textColor : standard.color(role));
    combo->setPalette(palette);
    return combo;
}
