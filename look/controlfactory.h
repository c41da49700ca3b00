#pragma once

#include <QColor>
#include <QString>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// Small builders for the controls of the window and the dialogs, placed in twips.
namespace ControlFactory {
// Which label draws the text, by how its text changes.
enum class LabelKind {
    Plain,     // set once or seldom (QLabel)
    KeptPaints, // its text comes back often: its paints are kept (CachedLabel)
    Clock,     // its text is a time, new every second (ClockLabel)
    FreshText, // its text is new most times it is painted, as a count's is (GlyphLabel)
};

struct Look
{
    bool bordered = false;
    bool centred = false;
    bool bold = false;
    QColor textColor = {}; // invalid: the default colour
    LabelKind kind = LabelKind::Plain;
};

QLabel *label(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
              int height, const Look &look);
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                    int height, bool bold);
QRadioButton *radio(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                    int height, const QColor &textColor = QColor());
// Where the radio button's caption ends when it reads `caption`, in its parent's pixels,
// measured in its own face and style.
int captionEnd(const QRadioButton *radio, const QString &caption);
// Shortens the caption with an ellipsis when its text would run past `right` (in its
// parent's pixels, where the next control begins); the whole caption is then the tooltip.
void fitCaption(QRadioButton *radio, int right);
QCheckBox *checkBox(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                    int height, const QColor &textColor = QColor());
QGroupBox *frame(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                 int height, const QColor &textColor = QColor());
// A drop-down list that takes only its entries; no text colour: the form's own.
QComboBox *list(QWidget *parent, const QString &name, int left, int top, int width, int height,
                const QColor &background, const QColor &textColor);
void setTextColor(QWidget *widget, const QColor &color);
void setBold(QWidget *widget, bool bold);
}
