#include "controlfactory.h"

#include "twips.h"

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
                                 int width, int height)
{
    auto *frame = new QGroupBox(caption, parent);
    frame->setObjectName(name);
    frame->setGeometry(twipsRect(left, top, width, height));
    setBold(frame, true);
    return frame;
}
