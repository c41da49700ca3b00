#include "commandline.h"

#include "consoletext.h"
#include "coveragereport.h"
#include "settingsstore.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace {
constexpr int kUsageError = 2;
constexpr int kNoDisplay = 1;

// Qt's own options, which QApplication takes off the command line after us.
struct QtOption
{
    const char *name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    { "platform", true },  { "platformpluginpath", true }, { "platformtheme", true }, { "plugin", true },
    { "display", true },   { "style", true },              { "stylesheet", true },    { "qwindowgeometry", true },
    { "qwindowtitle", true }, { "qwindowicon", true },     { "session", true },       { "reverse", false },
};

void print(FILE *stream, const QString &text)
{
    const QByteArray bytes = ConsoleText::escaped(text).toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool needsDisplay(const QString &platform, const char *kind)
{
    return platform.startsWith(QLatin1StringView(kind));
}
}

CommandLine::Environment CommandLine::Environment::current()
{
    return { qEnvironmentVariable("DISPLAY"), qEnvironmentVariable("WAYLAND_DISPLAY"),
             qEnvironmentVariable("QT_QPA_PLATFORM") };
}

QString CommandLine::version()
{
    return QStringLiteral(TARVEL_VERSION);
}

QString CommandLine::missingDisplay(const Environment &environment, const QString &platformOption)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    const QString platform = platformOption.isEmpty() ? environment.platform : platformOption;
    const bool x11 = !environment.display.isEmpty();
    const bool wayland = !environment.waylandDisplay.isEmpty();
    if (platform.isEmpty()) {
        if (x11 || wayland)
            return {};
        return QStringLiteral("tarvel: no display to open the window on (DISPLAY and WAYLAND_DISPLAY are unset); "
                              "start it from a desktop session.\n");
    }
    if (needsDisplay(platform, "xcb") && !x11)
        return QStringLiteral("tarvel: no X display to open the window on (DISPLAY is unset); "
                              "start it from a desktop session.\n");
    if (needsDisplay(platform, "wayland") && !wayland)
        return QStringLiteral("tarvel: no Wayland display to open the window on (WAYLAND_DISPLAY is unset); "
                              "start it from a desktop session.\n");
    // A list such as "wayland;xcb" lets Qt pick; offscreen, vnc and the like need none.
    return {};
#else
    Q_UNUSED(environment);
    Q_UNUSED(platformOption);
    return {};
#endif
}

std::optional<int> CommandLine::handle(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return handle(arguments, Environment::current());
}

std::optional<int> CommandLine::handle(const QStringList &arguments, const Environment &environment)
{
    QCommandLineParser parser;
    // Qt's options come with one dash ("-platform offscreen").
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("A two-channel serial-line terminal that keeps a daily file of what channel 1 receives."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption quitWhenShown(
        QStringLiteral("quit-when-shown"),
        QStringLiteral("Quit with status 0 once the window is on screen, with 1 when a message box "
                       "comes up first (checks an installation)."));
    parser.addOption(quitWhenShown);
    const QCommandLineOption coverage(
        QStringLiteral("coverage"),
        QStringLiteral("Prints the spans of a day (--coverage MMDDYY; today when none is given) from the capture journal, one a line; "
                       "exits 1 when a span was not captured, 2 when the day cannot be told."));
    parser.addOption(coverage);
    QCommandLineOption platform(QStringLiteral("platform"));
    for (const QtOption &qt : kQtOptions) {
        QCommandLineOption option(QString::fromLatin1(qt.name));
        if (qt.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
        if (option.names().constFirst() == QLatin1StringView("platform"))
            platform = option;
    }

    const bool parsed = parser.parse(arguments);
    // The help text names the program from the application object's arguments.
    const auto helpText = [&] {
        int argc = 1;
        char name[] = "tarvel";
        char *argv[] = { name, nullptr };
        QCoreApplication app(argc, argv);
        return parser.helpText();
    };
    const qsizetype allowed = parsed && parser.isSet(coverage) ? 1 : 0;
    if (!parsed || parser.positionalArguments().size() > allowed) {
        const QString error = parsed
            ? QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().at(allowed))
            : parser.errorText();
        print(stderr, QStringLiteral("tarvel: ") + error + QLatin1Char('\n') + helpText());
        return kUsageError;
    }
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        print(stdout, helpText());
        return 0;
    }
    if (parser.isSet(versionOption)) {
        print(stdout, QStringLiteral("tarvel ") + version() + QLatin1Char('\n'));
        return 0;
    }
    if (parser.isSet(coverage)) {
        const CoverageReport::Printed printed = CoverageReport::print(
            SettingsStore().captureFolder().folder, parser.positionalArguments().value(0), QDateTime::currentDateTime());
        print(stdout, printed.out);
        print(stderr, printed.error.isEmpty() ? QString() : QStringLiteral("tarvel: ") + printed.error);
        return printed.status;
    }
    m_quitWhenShown = parser.isSet(quitWhenShown);
    const QString noDisplay = missingDisplay(environment, parser.value(platform));
    if (!noDisplay.isEmpty()) {
        print(stderr, noDisplay);
        return kNoDisplay;
    }
    return std::nullopt;
}
