#include "formlook.h"

#include <QFont>
#include <QWidget>

namespace {
constexpr qreal kFontPoints = 8; // points

struct RoleColors
{
    QPalette::ColorRole role;
    QRgb active;
    QRgb disabled;
};

// A plain light palette in the manner of Qt's own standard one.
constexpr RoleColors kLight[] = {
    { QPalette::Window, 0xEFEFEF, 0xEFEFEF },
    { QPalette::WindowText, 0x000000, 0x8C8C8C },
    { QPalette::Base, 0xFFFFFF, 0xEFEFEF },
    { QPalette::AlternateBase, 0xF7F7F7, 0xF7F7F7 },
    { QPalette::ToolTipBase, 0xFFFFDC, 0xFFFFDC },
    { QPalette::ToolTipText, 0x000000, 0x000000 },
    { QPalette::PlaceholderText, 0x808080, 0xA0A0A0 },
    { QPalette::Text, 0x000000, 0x8C8C8C },
    { QPalette::Button, 0xEFEFEF, 0xEFEFEF },
    { QPalette::ButtonText, 0x000000, 0x8C8C8C },
    { QPalette::BrightText, 0xFFFFFF, 0xFFFFFF },
    { QPalette::Light, 0xFFFFFF, 0xFFFFFF },
    { QPalette::Midlight, 0xCACACA, 0xCACACA },
    { QPalette::Mid, 0xB8B8B8, 0xB8B8B8 },
    { QPalette::Dark, 0x9F9F9F, 0xBEBEBE },
    { QPalette::Shadow, 0x767676, 0xB1B1B1 },
    { QPalette::Highlight, 0x308CC6, 0x919191 },
    { QPalette::HighlightedText, 0xFFFFFF, 0xFFFFFF },
    { QPalette::Link, 0x0000FF, 0x0000FF },
    { QPalette::LinkVisited, 0xFF00FF, 0xFF00FF },
};
}

QPalette FormLook::lightPalette()
{
    QPalette palette;
    for (const RoleColors &c : kLight) {
        for (QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive })
            palette.setColor(group, c.role, QColor::fromRgb(c.active));
        palette.setColor(QPalette::Disabled, c.role, QColor::fromRgb(c.disabled));
    }
    return palette;
}

QFont FormLook::face(const QFont &from)
{
    QFont face = from;
    face.setFamilies({ QStringLiteral("Loma"), QStringLiteral("Tahoma"), from.family() });
    face.setPointSizeF(kFontPoints);
    return face;
}

void FormLook::applyTo(QWidget *form)
{
    form->setPalette(lightPalette());
    form->setFont(face(form->font()));
}
