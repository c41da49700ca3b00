#pragma once

#include <QApplication>
#include <QPalette>

// A dark desktop theme for as long as it lives: the application palette a dark
// platform theme would give, light text on near-black.
class DarkDesktop
{
public:
    DarkDesktop() : m_saved(QApplication::palette())
    {
        QPalette dark(QColor(0x35, 0x35, 0x35), QColor(0x20, 0x20, 0x20));
        for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                          QPalette::ToolTipText, QPalette::BrightText })
            dark.setColor(role, QColor(0xEE, 0xEE, 0xEE));
        dark.setColor(QPalette::Base, QColor(0x1E, 0x1E, 0x1E));
        dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
        QApplication::setPalette(dark);
    }
    ~DarkDesktop() { QApplication::setPalette(m_saved); }
    DarkDesktop(const DarkDesktop &) = delete;
    DarkDesktop &operator=(const DarkDesktop &) = delete;

private:
    QPalette m_saved;
};
