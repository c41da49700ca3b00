#include "captureservice.h"
#include "coveragereport.h"
#include "serviceplace.h"
#include "servicelog.h"
#include "shutdownsignals.h"
#include "statusclient.h"
#include "statusserver.h"
#include "systemdnotify.h"
#include "viewerserver.h"
#ifdef Q_OS_WIN
#include "windowsservice.h"
#endif

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QLockFile>

#include <memory>

namespace {
// After a power cut the lock may name the process id this process now has (Windows, and wine
// after every restart, hand the same ids out in the same order): that lock is nobody's.
bool takeOwnStaleLock(QLockFile &lock)
{
    qint64 pid = 0;
    QString host;
    QString program;
    return lock.getLockInfo(&pid, &host, &program) && pid == QCoreApplication::applicationPid()
           && lock.removeStaleLockFile() && lock.tryLock(0);
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvel-capture"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARVEL_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Captures channel 1 into the day files with nobody logged in."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("Runs from this store instead of the machine's."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption status(QStringLiteral("status"),
                                    QStringLiteral("Prints the running service's state; exits 0 while it captures."));
    const QCommandLineOption viewerGroup(QStringLiteral("viewer-group"),
                                         QStringLiteral("The local group whose members may watch and control channel 1 (default %1).")
                                             .arg(QLatin1StringView(ViewerAccess::kDefaultGroup)),
                                         QStringLiteral("GROUP"), QString::fromLatin1(ViewerAccess::kDefaultGroup));
    const QCommandLineOption coverage(QStringLiteral("coverage"),
                                      QStringLiteral("Prints a day's spans (MMDDYY, today when none is given) from the capture "
                                                     "journal; exits 1 when a span was not captured, 2 when the day cannot be told."));
    parser.addOptions({ config, status, coverage, viewerGroup });
    parser.addPositionalArgument(QStringLiteral("MMDDYY"), QStringLiteral("The day --coverage tells of."), QStringLiteral("[MMDDYY]"));
#ifdef Q_OS_WIN
    // Without it the program runs in its console, as on Linux.
    const QCommandLineOption asService(QStringLiteral("service"),
                                       QStringLiteral("Runs under the service control manager (the installed service's command line)."));
    parser.addOption(asService);
#endif
    parser.process(app);

    const ServicePlace place = parser.isSet(config) ? ServicePlace::forConfig(parser.value(config)) : ServicePlace::machine();
    if (parser.isSet(status))
        return StatusClient::ask(place.socketName);
    if (parser.isSet(coverage))
        return CaptureService::printCoverage(place, parser.positionalArguments().value(0));

    ServiceLog log;
#ifdef Q_OS_WIN
    std::unique_ptr<WindowsService> manager;
    if (parser.isSet(asService)) {
        manager = std::make_unique<WindowsService>(QCoreApplication::applicationName());
        if (!manager->connectToManager()) {
            log.error(manager->errorString());
            return 1;
        }
    }
#endif
    if (!QDir().mkpath(place.runtimeFolder)) {
        log.error(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(place.runtimeFolder)));
        return 1;
    }
#ifdef Q_OS_WIN
    // No journal here: the log is a file beside the lock, ProgramData\tarvel for the machine's.
    if (!log.setFile(place.runtimeFolder + QStringLiteral("/tarvel-capture.log")))
        log.warning(log.errorString());
#endif
    QLockFile lock(place.lockFile());
    if (!lock.tryLock(0) && !takeOwnStaleLock(lock)) {
        log.error(QStringLiteral("Another capture service runs from %1 (its lock %2)")
                      .arg(QDir::toNativeSeparators(place.runtimeFolder), QDir::toNativeSeparators(place.lockFile())));
        return 1;
    }
    ShutdownSignals stops;
    if (!stops.isActive())
        log.warning(stops.errorString());
    CaptureService service(place, log);
    SystemdNotify systemd;
    StatusServer server([&service] { return std::pair(service.capturing(), service.statusText()); });
    if (!server.listen(place.socketName))
        log.warning(server.errorString() + QStringLiteral("; --status cannot reach this service"));
    ViewerServer viewers(service, log, ViewerAccess(parser.value(viewerGroup)));
    if (!viewers.listen(place.viewerSocketName))
        log.warning(viewers.errorString() + QStringLiteral("; no viewer can watch this service"));
    QObject::connect(&service, &CaptureService::ready, &systemd, &SystemdNotify::ready);
    // Once per change of state, not per record: a manager that reads slowly never holds the capture.
    QObject::connect(&service, &CaptureService::stateChanged, &systemd, &SystemdNotify::status);
    const auto stopNow = [&] {
        systemd.stopping();
        service.stop();
        QCoreApplication::quit();
    };
    QObject::connect(&stops, &ShutdownSignals::received, &app, stopNow);
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &service, &CaptureService::stop);
#ifdef Q_OS_WIN
    if (manager) {
        QObject::connect(manager.get(), &WindowsService::stopRequested, &app, stopNow);
        QObject::connect(&service, &CaptureService::ready, manager.get(), [&] {
            if (!manager->running())
                log.warning(manager->errorString());
        });
    }
#endif
    service.start();
    systemd.startWatchdog();
    const int exitCode = app.exec();
#ifdef Q_OS_WIN
    // Once it hears stopped the manager may end the process at any moment: all is written first.
    service.stop();
    if (manager)
        manager->stopped(exitCode);
#endif
    return exitCode;
}
