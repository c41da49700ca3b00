#pragma once

#include <QColor>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QWidget;

// Small builders for the window's controls, placed in twips.
namespace ControlFactory {
struct Look
{
    bool bordered = false;
    bool centred = false;
    bool bold = false;
    QColor textColor; // invalid: the default colour
};

QLabel *label(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
              int height, const Look &look);
QPushButton *button(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                    int height, bool bold);
QRadioButton *radio(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                    int height, const QColor &textColor = QColor());
QGroupBox *frame(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                 int height);
void setTextColor(QWidget *widget, const QColor &color);
void setBold(QWidget *widget, bool bold);
}
