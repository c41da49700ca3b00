#include "controlfactory.h"

#include "cachedlabel.h"
#include "captionframe.h"
#include "clocklabel.h"
#include "formlook.h"
#include "formstyle.h"
#include "glyphlabel.h"
#include "twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>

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

namespace {
// Name, place in twips and weight: what every control gets.
template <typename Control>
Control *placed(Control *control, const QString &name, int left, int top, int width, int height, bool bold)
{
    control->setObjectName(name);
    control->setGeometry(twipsRect(left, top, width, height));
    ControlFactory::setBold(control, bold);
    return control;
}
}

QLabel *ControlFactory::label(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                              int width, int height, const Look &look)
{
    QLabel *label = nullptr;
    switch (look.kind) {
    case LabelKind::KeptPaints:
        label = new CachedLabel(caption, parent);
        break;
    case LabelKind::Clock:
        label = new ClockLabel(caption, parent);
        break;
    case LabelKind::FreshText:
        label = new GlyphLabel(caption, parent);
        break;
    case LabelKind::Plain:
        label = new QLabel(caption, parent);
        break;
    }
    placed(label, name, left, top, width, height, look.bold);
    label->setTextFormat(Qt::PlainText);
    // Opaque, as a form's labels are: a clock that changes every second then repaints
    // alone, not the form beneath it and every neighbour it touches.
    label->setAutoFillBackground(true);
    if (look.bordered)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setAlignment(look.centred ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    setTextColor(label, look.textColor);
    return label;
}

QPushButton *ControlFactory::button(QWidget *parent, const QString &name, const QString &caption, int left,
                                    int top, int width, int height, bool bold)
{
    return placed(new QPushButton(caption, parent), name, left, top, width, height, bold);
}

QRadioButton *ControlFactory::radio(QWidget *parent, const QString &name, const QString &caption, int left,
                                    int top, int width, int height, const QColor &textColor)
{
    auto *radio = placed(new QRadioButton(caption, parent), name, left, top, width, height, false);
    radio->setStyle(new FormStyle(radio));
    setTextColor(radio, textColor);
    return radio;
}

int ControlFactory::captionEnd(const QRadioButton *radio, const QString &caption)
{
    QStyleOptionButton option;
    option.initFrom(radio);
    option.text = caption;
    const QRect contents = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
    return radio->x() + contents.left() + radio->fontMetrics().horizontalAdvance(caption);
}

void ControlFactory::fitCaption(QRadioButton *radio, int right)
{
    const QString caption = radio->text();
    if (captionEnd(radio, caption) <= right)
        return;
    const int room = right - captionEnd(radio, QString());
    radio->setText(radio->fontMetrics().elidedText(caption, Qt::ElideRight, qMax(0, room)));
    radio->setToolTip(caption);
}

QCheckBox *ControlFactory::checkBox(QWidget *parent, const QString &name, const QString &caption, int left,
                                   int top, int width, int height, const QColor &textColor)
{
    auto *check = placed(new QCheckBox(caption, parent), name, left, top, width, height, false);
    setTextColor(check, textColor);
    return check;
}

QGroupBox *ControlFactory::frame(QWidget *parent, const QString &name, const QString &caption, int left, int top,
                                 int width, int height, const QColor &textColor)
{
    auto *frame = placed(new CaptionFrame(caption, parent), name, left, top, width, height, true);
    setTextColor(frame, textColor);
    return frame;
}

QComboBox *ControlFactory::list(QWidget *parent, const QString &name, int left, int top, int width, int height,
                                const QColor &background, const QColor &textColor)
{
    auto *combo = placed(new QComboBox(parent), name, left, top, width, height, false);
    combo->setEditable(false);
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
