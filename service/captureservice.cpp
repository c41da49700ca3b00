#include "captureservice.h"

#include "alarmsettings.h"
#include "capturereading.h"
#include "consoletext.h"
#include "coveragereport.h"
#include "lognotifier.h"
#include "portsettings.h"
#include "rescuefiles.h"
#include "servicelog.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

namespace {
constexpr int kClockIntervalMs = 1000;
constexpr int kChannel = 1;
const QString kCaption = QStringLiteral("Channel 1");

ServiceLog::Priority priorityOf(CaptureMonitor::Tone tone)
{
    switch (tone) {
    case CaptureMonitor::Tone::Good: return ServiceLog::Priority::Notice;
    case CaptureMonitor::Tone::Notice:
    case CaptureMonitor::Tone::Off:
    case CaptureMonitor::Tone::Warning: return ServiceLog::Priority::Warning;
    case CaptureMonitor::Tone::Alarm: return ServiceLog::Priority::Error;
    }
    return ServiceLog::Priority::Warning;
}
}

CaptureService::CaptureService(const ServicePlace &place, ServiceLog &log, DayClock::Source clock, QObject *parent)
    : QObject(parent)
    , m_place(place)
    , m_log(log)
    , m_clock(std::move(clock))
    , m_store(place.store, place.defaultFolder)
    , m_folder(m_store.captureFolder())
    , m_capture(m_folder.folder, m_clock)
    , m_monitor(kChannel, kCaption)
    , m_notifier(std::make_unique<LogNotifier>(log))
    , m_engine(m_port, m_link, &m_capture, &m_monitor.health())
    , m_journal(m_folder.folder, { .program = QStringLiteral("service"), .version = QCoreApplication::applicationVersion(),
                                   .unattendedOpener = QStringLiteral("the service") })
{
    m_port.setObjectName(QStringLiteral("MSComm1"));
    m_port.setDeviceResolver([this](int portNumber) { return m_store.deviceForPort(portNumber); });
    m_port.setListenerIdleLimit(m_store.listenerIdleLimit());
    m_monitor.setNotifier(m_notifier.get());
    connect(&m_engine, &ChannelEngine::statusChanged, this, &CaptureService::onStatus);
    connect(&m_engine, &ChannelEngine::portEvent, this, &CaptureService::onPortEvent);
    connect(&m_engine, &ChannelEngine::openedUnattended, this, [this] {
        m_journal.noteUnattendedOpen();
        m_lastStatus.clear();
        // Event-driven: every chunk raises its notification and is captured.
        if (!m_engine.setMode(0))
            m_log.error(m_engine.errorString());
        m_log.notice(QStringLiteral("%1 is open; capturing into %2").arg(portName(), QDir::toNativeSeparators(m_capture.folder())));
        if (!m_readySaid) {
            m_readySaid = true;
            Q_EMIT ready();
        }
    });
    connect(&m_dayFileTally, &DayFileTally::counted, this,
            [this](const QString &path, qint64 records, qint64 bytes, const QString &why) {
                m_monitor.setDayFileCount({ .path = path, .records = records, .bytes = bytes, .why = why });
            });
    // The state's words are built only when something the panel shows changed, not every second.
    connect(&m_monitor, &CaptureMonitor::changed, this, &CaptureService::logState);
    m_clockTimer.setInterval(kClockIntervalMs);
    connect(&m_clockTimer, &QTimer::timeout, this, &CaptureService::tick);
}

CaptureService::~CaptureService()
{
    stop();
}

void CaptureService::start()
{
    m_log.info(QStringLiteral("Starting with the store %1; day files in %2")
                   .arg(QDir::toNativeSeparators(m_place.store), QDir::toNativeSeparators(m_folder.folder)));
    if (!m_folder.notice.isEmpty())
        m_log.warning(m_folder.notice);
    restoreSettings();
    loadAlarmSettings();
    const QStringList rescued = RescueFiles::list(m_place.rescueFolder);
    if (!rescued.isEmpty())
        m_log.warning(RescueFiles::noticeText(rescued));
    // The day file is named before the port opens: what the device held while nobody
    // listened comes at once and belongs to today.
    tick();
    m_clockTimer.start();
    m_engine.openUnattended();
    // Open now or retrying: either way the service does its job from here on.
    if (!m_readySaid) {
        m_readySaid = true;
        Q_EMIT ready();
    }
}

void CaptureService::restoreSettings()
{
    QString why;
    if (!m_store.isReadable(&why))
        m_log.error(why + QStringLiteral("; the defaults are used"));
    m_failures.enter();
    const QString store = QDir::toNativeSeparators(m_store.fileName());
    PortSettings::RestorePortSettings(
        m_port, PortSettings::channelSection(kChannel), m_mod, m_failures, m_store,
        [this, &store](const QString &description) {
            m_log.error(QStringLiteral("In %1, %2; the default is used").arg(store, description));
        },
        PortSettings::OnFailure::GoOn);
}

void CaptureService::loadAlarmSettings()
{
    QString why;
    const int minutes = AlarmSettings::minutes(m_store, PortSettings::channelSection(kChannel), &why);
    if (!why.isEmpty())
        m_log.error(QStringLiteral("In %1, %2").arg(QDir::toNativeSeparators(m_store.fileName()), why));
    m_monitor.setAlarmMinutes(minutes, why);
    m_monitor.setAlertProgram(AlarmSettings::alertProgram(m_store));
}

void CaptureService::tick()
{
    if (m_stopped)
        return;
    const QDateTime now = m_clock();
    // A new day; or a day file that could not be made, tried again every second until it works.
    if (const QString today = DayClock::dayStamp(DayClock::clockText(now)); today != m_dayStamp || m_dayFileErrorSaid)
        dayCheck(today);
    m_capture.tick();
    m_monitor.update(CaptureReading::read(m_engine, m_capture, m_dayStamp, m_monitor.health().reading(), now, m_monotonic()));
    const HealthReading &reading = m_monitor.health().reading();
    m_dayFileTally.lookAt(reading.dayFile, m_capture.writtenBytes(), reading.monotonic);
    m_journal.tick(reading);
    if (const QString problem = m_journal.takeProblem(); !problem.isEmpty())
        m_log.warning(problem);
}

void CaptureService::dayCheck(const QString &today)
{
    if (today != m_dayStamp && !m_dayStamp.isEmpty())
        m_log.info(QStringLiteral("A new day: the day file is %1.txt").arg(today));
    m_dayStamp = today;
    m_capture.setFileName(today);
    if (m_capture.ensureDayFile(today)) {
        if (m_dayFileErrorSaid)
            m_log.notice(QStringLiteral("The day file %1.txt can be created again").arg(today));
        m_dayFileErrorSaid = false;
        return;
    }
    if (m_dayFileErrorSaid)
        return;
    m_dayFileErrorSaid = true;
    m_log.error(m_capture.errorString());
}

void CaptureService::onStatus(const QString &words)
{
    // The unattended open says the same failure every 2 s: once is enough until it changes.
    if (words.isEmpty() || words == m_lastStatus)
        return;
    m_lastStatus = words;
    m_log.warning(QStringLiteral("%1: %2; trying again every 2 s").arg(portName(), words));
}

void CaptureService::onPortEvent(int)
{
    // The engine has put the event's words where the window's status line takes them from.
    const bool error = !m_link.ErrorText.isEmpty();
    const QString words = (error ? m_link.ErrorText : m_link.EventText).trimmed();
    m_log.write(error ? ServiceLog::Priority::Warning : ServiceLog::Priority::Notice,
                QStringLiteral("%1: %2").arg(portName(), words));
}

void CaptureService::logState()
{
    // One line per change of what the panel would show as the state.
    const QString state = m_monitor.stateText();
    if (state == m_lastState)
        return;
    m_lastState = state;
    m_log.write(priorityOf(m_monitor.tone()), state);
    Q_EMIT stateChanged(state);
}

QString CaptureService::portName() const
{
    return QStringLiteral("Com%1 (%2)").arg(m_port.CommPort()).arg(m_port.devicePath());
}

QString CaptureService::statusText() const
{
    const CaptureHealth &health = m_monitor.health();
    QStringList lines { m_monitor.stateText(), health.countsText(), health.lastRecordText(),
                        QStringLiteral("Day file: ") + QDir::toNativeSeparators(health.reading().dayFile),
                        QStringLiteral("Port: ") + portName() };
    lines.append(m_monitor.alarmRaised() ? QStringLiteral("Alarm: ") + m_monitor.stateText() : QStringLiteral("Alarms: none"));
    return lines.join(QLatin1Char('\n'));
}

void CaptureService::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    m_clockTimer.stop();
    m_dayFileTally.stop();
    m_link.StopPolling = true;
    m_engine.receiveWaiting();
    const CaptureLog::Rescue rescue = m_capture.finish(m_place.rescueFolder);
    m_engine.stopRetries();
    m_port.setReconnect(false);
    m_port.setPortOpen(false);
    m_journal.stop(m_clock());
    if (rescue.bytes > 0)
        m_log.error(QStringLiteral("Stopped: ") + rescue.text());
    else
        m_log.info(QStringLiteral("Stopped; everything received is in the day files"));
}

int CaptureService::printCoverage(const ServicePlace &place, const QString &dayStamp)
{
    const SettingsStore store(place.store, place.defaultFolder);
    const CoverageReport::Printed printed = CoverageReport::print(store.captureFolder().folder, dayStamp, QDateTime::currentDateTime());
    for (const auto &[stream, text] : { std::pair(stdout, printed.out), std::pair(stderr, printed.error) }) {
        const QByteArray bytes = ConsoleText::escaped(text).toLocal8Bit();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
        std::fflush(stream);
    }
    return printed.status;
}
