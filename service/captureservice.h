#pragma once

#include "capturefolder.h"
#include "capturelog.h"
#include "capturemonitor.h"
#include "channelengine.h"
#include "dayclock.h"
#include "dayfiletally.h"
#include "failurerecord.h"
#include "journalrecorder.h"
#include "linkstate.h"
#include "modtarvel.h"
#include "monotonicclock.h"
#include "mscomm.h"
#include "serviceplace.h"
#include "settingsstore.h"

#include <QObject>
#include <QTimer>

#include <memory>

class LogNotifier;
class ServiceLog;

// Channel 1's capture with no window: the store read, the port opened and retried as the
// window's open at start does, every chunk into the day file, the day check and the
// capture's second from one clock, the alarms with the alert command. What the window would
// show in a box or a status line goes to the log.
class CaptureService : public QObject
{
    Q_OBJECT

public:
    CaptureService(const ServicePlace &place, ServiceLog &log, DayClock::Source clock = DayClock::systemClock(),
                   QObject *parent = nullptr);
    ~CaptureService() override;

    // Reads the store, names today's day file and opens the port, retrying every 2 s while
    // it cannot; ready() follows once the port is open or its retry has begun.
    void start();
    // The window's close: what the port took in is captured, held chunks get a last try
    // and are rescued, the port closes. Safe to call again.
    void stop();

    // Open, event-driven, and the day file takes what comes.
    bool capturing() const { return m_monitor.health().state() == CaptureHealth::State::Capturing; }
    // What the window's capture panel would show, a line each: the state, today's counts,
    // the last record, the day file, the alarms.
    QString statusText() const;
    // Runs a clock tick now (the timer does this every second).
    void tick();

    ChannelEngine &engine() { return m_engine; }
    CaptureLog &captureLog() { return m_capture; }
    CaptureMonitor &monitor() { return m_monitor; }
    void setMonotonicClock(MonotonicClock::Source clock) { m_monotonic = std::move(clock); }
    // --coverage: the day's spans from the journal in the place's capture folder; the exit status.
    static int printCoverage(const ServicePlace &place, const QString &dayStamp);
    // What a viewer's requests reach: the store, the echo flag, the alarm's settings read again.
    SettingsStore &store() { return m_store; }
    ModTarvel &mod() { return m_mod; }
    const LinkState &link() const { return m_link; }
    void reloadAlarmSettings() { loadAlarmSettings(); }
    // The port's next open or close is by this one ("a viewer"), for the journal.
    void noteOpenedOrClosedBy(const QString &who) { m_journal.noteOpenedOrClosedBy(who); }

Q_SIGNALS:
    void ready();
    // What the panel would show as the state changed: said once per change.
    void stateChanged(const QString &state);

private:
    void restoreSettings();
    void loadAlarmSettings();
    void dayCheck(const QString &today);
    void onStatus(const QString &words);
    void onPortEvent(int code);
    void logState();
    QString portName() const;

    const ServicePlace m_place;
    ServiceLog &m_log;
    DayClock::Source m_clock;
    MonotonicClock::Source m_monotonic = MonotonicClock::system();
    SettingsStore m_store;
    CaptureFolder::Choice m_folder;
    CaptureLog m_capture;
    CaptureMonitor m_monitor;
    std::unique_ptr<LogNotifier> m_notifier;
    LinkState m_link;
    ModTarvel m_mod;
    FailureRecord m_failures;
    MSComm m_port;
    ChannelEngine m_engine;
    JournalRecorder m_journal; // which hours were captured, beside the day files
    DayFileTally m_dayFileTally; // today's records as the day file holds them, counted off this thread
    QTimer m_clockTimer;
    QString m_dayStamp;       // the day file's name as the clock last gave it
    QString m_lastStatus;     // said once until it changes
    QString m_lastState;
    bool m_dayFileErrorSaid = false;
    bool m_readySaid = false;
    bool m_stopped = false;
};
