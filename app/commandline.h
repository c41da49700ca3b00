#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line, read before any application object exists, so that
// --help, --version and a mistyped option never need a display.
class CommandLine
{
public:
    struct Environment
    {
        QString display;        // DISPLAY
        QString waylandDisplay; // WAYLAND_DISPLAY
        QString platform;       // QT_QPA_PLATFORM
        static Environment current();
    };

    // Prints what the arguments ask for and returns the exit status when the program
    // should end here (help, version, a wrong option, no display); nullopt to start.
    std::optional<int> handle(const QStringList &arguments, const Environment &environment);
    std::optional<int> handle(int argc, char **argv);

    // --quit-when-shown: quit once the window has been painted.
    bool quitWhenShown() const { return m_quitWhenShown; }

    static QString version();

    // One line saying why no window can open, or an empty text when one can.
    static QString missingDisplay(const Environment &environment, const QString &platformOption);

private:
    bool m_quitWhenShown = false;
};
