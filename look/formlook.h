#pragma once

#include <QFont>
#include <QPalette>

class QWidget;

// What every form of the program looks like, whatever the desktop's theme: the
// fixed text colours of the layout were chosen for a light face, so a form keeps
// a light palette of its own, and the narrow 8-point face the layout was made for.
namespace FormLook {
QPalette lightPalette();
// The form face, built on `from` (a widget's own font): the family and size change.
QFont face(const QFont &from);
// The light palette and the form face, on a window or dialog.
void applyTo(QWidget *form);
}
