#include "terminalfont.h"

#include <QFontDatabase>

QStringList TerminalFont::families()
{
    // fonts-thai-tlwg: Tlwg Typo, Tlwg Typist and Tlwg Mono cover Latin and Thai in
    // fixed columns. Tlwg Mono comes last of them: the toolkit draws its vowel and
    // tone marks beside their consonant, over the next column, instead of above or
    // below it. The others cover Latin only and stand in where those are missing.
    return { QStringLiteral("Tlwg Typo"), QStringLiteral("Tlwg Typist"), QStringLiteral("Tlwg Mono"),
             QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"), QStringLiteral("Courier New") };
}

QString TerminalFont::embeddedFile()
{
#ifdef Q_OS_WIN
    return QStringLiteral(":/fonts/TlwgTypo.ttf");
#else
    return {};
#endif
}

QFont TerminalFont::face()
{
    // The application's font list belongs to the process: one registration serves all.
    static const bool registered = embeddedFile().isEmpty() || QFontDatabase::addApplicationFont(embeddedFile()) >= 0;
    Q_UNUSED(registered);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QStringList wanted = families();
    wanted.append(font.families().isEmpty() ? QStringList{ font.family() } : font.families());
    font.setFamilies(wanted);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // The box's colours (red on pale green or pink) leave little contrast. Under
    // light hinting the face's advances are fractional (7.19 pixels at 12), glyphs
    // land at quarter-pixel phases and their thin strokes smear over two columns,
    // never reaching the ink colour. Full hinting gives whole-pixel advances: every
    // glyph, Latin or Thai, sits on the pixel grid with its strokes snapped to it,
    // one column a character as before.
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}
