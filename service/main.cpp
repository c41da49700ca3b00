#include "captureservice.h"
#include "serviceplace.h"
#include "servicelog.h"
#include "shutdownsignals.h"
#include "statusclient.h"
#include "statusserver.h"
#include "systemdnotify.h"
#include "viewerserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QLockFile>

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
    parser.addOptions({ config, status, viewerGroup });
    parser.process(app);

    const ServicePlace place = parser.isSet(config) ? ServicePlace::forConfig(parser.value(config)) : ServicePlace::machine();
    if (parser.isSet(status))
        return StatusClient::ask(place.socketName);

    ServiceLog log;
    if (!QDir().mkpath(place.runtimeFolder)) {
        log.error(QStringLiteral("Cannot create the folder %1").arg(QDir::toNativeSeparators(place.runtimeFolder)));
        return 1;
    }
    QLockFile lock(place.lockFile());
    if (!lock.tryLock(0)) {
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
    QObject::connect(&service.monitor(), &CaptureMonitor::changed, &systemd,
                     [&] { systemd.status(service.monitor().stateText()); });
    QObject::connect(&stops, &ShutdownSignals::received, &app, [&] {
        systemd.stopping();
        service.stop();
        QCoreApplication::quit();
    });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &service, &CaptureService::stop);
    service.start();
    systemd.startWatchdog();
    return app.exec();
}
