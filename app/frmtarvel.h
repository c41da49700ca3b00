#pragma once

#include "appendfilter.h"
#include "capturelog.h"
#include "capturemonitor.h"
#include "channelcontrol.h"
#include "dayclock.h"
#include "failurerecord.h"
#include "linkstate.h"
#include "modtarvel.h"
#include "monotonicclock.h"
#include "mscomm.h"
#include "settingsstore.h"

#include <QPointer>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class CapturePanel;
class DashLine;
class DayFileTally;
class FrmDayFiles;
class FrmProperties;
class JournalRecorder;
class Notifier;
class PollLoop;
struct PanelLook;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class ServiceLink;
class SessionEnd;
class ShutdownSignals;
class TrayIcon;

// The main window: both channel panels, the clock, the day file name, the test
// button, the three timers and both port objects. Logic lives in the channel
// controllers, the polling loop and the capture; the window wires them up.
class frmTarvel : public QWidget
{
    Q_OBJECT

public:
    explicit frmTarvel(DayClock::Source clock = DayClock::systemClock(), QWidget *parent = nullptr);
    ~frmTarvel() override;

    // The start-up sequence; may show a message box, so it runs before show().
    void Form_Load();

    // Channel `number`, 1 or 2.
    ChannelControl &channel(int number) { return *m_channels[number - 1].control; }
    ChannelControl &channel1() { return channel(1); }
    ChannelControl &channel2() { return channel(2); }
    PollLoop &pollLoop() { return *m_pollLoop; }
    CaptureLog &captureLog() { return *m_capture; }
    CaptureMonitor &captureMonitor() { return *m_monitor; }
    // The panel's way to the day files: a click runs showDayFiles().
    QPushButton *dayFilesButton() const;
    // The way to the capture service, whose viewer channel 1 becomes while it runs.
    ServiceLink &serviceLink() { return *m_serviceLink; }
    // The tray icon; null where the desktop has no tray.
    TrayIcon *trayIcon() const { return m_tray.get(); }
    // Where the quiet line's minutes are counted; tests move their own clock on.
    void setMonotonicClock(MonotonicClock::Source clock) { m_monotonic = std::move(clock); }
    // Reads the alarm's minutes and alert command from the store again.
    void loadAlarmSettings();
    ModTarvel &modTarvel() { return m_mod; }
    LinkState &linkState() { return m_link; }
    const FailureRecord &loadFailures() const { return m_failures; }

    // Shows the window in front of the others, restored if minimized: a second start
    // asks for it. Not before the start-up has shown it.
    void bringToFront();
    // Runs a clock tick now (the timer does this every second).
    void clockTick();
    // What closing does, for a stop signal or the session ending: nothing held is
    // lost, the ports and their lock files go; what was rescued is said on standard
    // error instead of in a box nobody may be there to answer.
    void closeForSignal();
    // Stop signals and the desktop session ending close the window that way and end
    // the program with status 0, also from inside an open box.
    void followShutdowns(ShutdownSignals &stops);
#ifdef Q_OS_WIN
    // Logoff and shutdown on Windows, the same way, done before the session's end returns.
    void followSessionEnd(SessionEnd &sessionEnd);
#endif

    MSComm MSComm1;
    MSComm MSComm2;

public Q_SLOTS:
    // Opens the past days' window (Ctrl+Shift+F), or raises it when it is open.
    void showDayFiles();

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What a channel of the window is: its controls and collaborators, its controller,
    // its properties dialog while open.
    struct Channel
    {
        int number = 0; // 1 captures into the day file and leads the polling loop
        ChannelMembers members;
        std::unique_ptr<ChannelControl> control;
        QPointer<FrmProperties> properties;
        // Someone clicked the channel's button before its open at start: the click decides.
        bool clickedBeforeOpenAtStart = false;
    };
    static constexpr int kChannels = 2;

    enum class ShutdownNotice { Box, StandardError };
    // Stops the loops, writes or rescues held chunks, closes the ports.
    void shutDown(ShutdownNotice notice);
    // One box naming the rescue files an earlier run left.
    void noticeRescueFiles();
    // One box when the day files go elsewhere than the default folder, naming where.
    void noticeCaptureFolder();
    void stopForShutdown();
    void buildControls();
    ChannelMembers buildPanel(const PanelLook &look);
    // The collaborators of channel `number`'s controls: its port, timer, filters and,
    // on the capturing channel, the capture.
    void attachChannel(Channel &channel);
    // The load handler's part for one channel; false when its restore stopped the load.
    bool loadChannel(Channel &channel);
    void buildClockPanel();
    void buildHealth();
    void wireChannels();
    // Channel 1, the panel, the tray and the notifications beside the capture service.
    void wireServiceLink();
    // Where the past days are read: the service's capture folder while it is attached.
    QString shownCaptureFolder() const;
    // Channel 1 and its capture as they stand now.
    HealthReading healthReading() const;
    // The tick: today's day file counted again, from what was appended.
    void countDayFile();
    void showHealth();
    void dayCheck();
    void testWrite();
    void openProperties(Channel &channel);
    void openAtStart();

    DayClock::Source m_clock;
    MonotonicClock::Source m_monotonic = MonotonicClock::system();
    SettingsStore m_store;
    CaptureFolder::Choice m_captureFolder;
    std::unique_ptr<CaptureLog> m_capture;
    // In this order: the monitor uses the notifier, which may use the tray's icon.
    std::unique_ptr<TrayIcon> m_tray;
    std::unique_ptr<Notifier> m_notifier;
    std::unique_ptr<CaptureMonitor> m_monitor;
    std::unique_ptr<DayFileTally> m_dayFileTally; // today's day file, counted off this thread
    std::unique_ptr<JournalRecorder> m_journal;   // which hours were captured, beside the day files
    std::unique_ptr<ServiceLink> m_serviceLink;
    std::optional<CaptureMonitor::Texts> m_serviceHealth; // the service's panel while attached
    LinkState m_link;
    ModTarvel m_mod;
    FailureRecord m_failures;
    AppendFilter m_showData;  // ShowData
    AppendFilter m_showData2; // ShowData2
    std::array<Channel, kChannels> m_channels;
    std::unique_ptr<PollLoop> m_pollLoop;
    QPointer<FrmDayFiles> m_dayFiles;
    bool m_loaded = false;            // the load handler ran to its end
    bool m_shown = false;             // shown (and centred) once
    bool m_openAtStartPosted = false; // the flagged channels are opened once per run
    bool m_dayFileErrorShown = false;

    // The panels' controls live in each channel's members; the rule and the clock panel here.
    DashLine *Line1 = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QLineEdit *txtfilename = nullptr;
    QPushButton *Command1 = nullptr;
    CapturePanel *m_capturePanel = nullptr;
    QTimer *Timer1 = nullptr;
    QTimer *Timer2 = nullptr;
    QTimer *Timer3 = nullptr;
};
