#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

// The terminal box's face: monospaced for Latin and Thai alike. A Latin-only face
// makes the toolkit draw a line with Thai in it in a proportional fallback face,
// digits and Latin letters included, and the columns of call records no longer
// line up. Fully hinted, so that every glyph sits on whole pixels.
namespace TerminalFont {
// Tried in this order; the first one installed is used.
QStringList families();
// On Windows the first of them comes inside the program and is added to the
// application's fonts at the first call.
QFont face();
// The embedded face's resource path; empty where there is none.
QString embeddedFile();
}
