#include "terminalfont.h"

#include <QFontDatabase>

QStringList TerminalFont::families()
{
    // fonts-thai-tlwg: Tlwg Mono and Tlwg Typo cover Latin and Thai in fixed
    // columns; the others cover Latin only and stand in where those are missing.
    return { QStringLiteral("Tlwg Mono"), QStringLiteral("Tlwg Typo"), QStringLiteral("Tlwg Typist"),
             QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Courier New") };
}

QFont TerminalFont::face()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QStringList wanted = families();
    wanted.append(font.families().isEmpty() ? QStringList{ font.family() } : font.families());
    font.setFamilies(wanted);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    return font;
}
