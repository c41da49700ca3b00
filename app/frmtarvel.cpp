#include "frmtarvel.h"

#include "alarmsettings.h"
#include "alertcommand.h"
#include "commandline.h"
#include "apptitle.h"
#include "capturepanel.h"
#include "capturereading.h"
#include "clocklabel.h"
#include "consoletext.h"
#include "channelcontrol.h"
#include "channelviewer.h"
#include "controlfactory.h"
#include "dashline.h"
#include "dayfiletally.h"
#include "formlook.h"
#include "frmdayfiles.h"
#include "frmproperties.h"
#include "journalrecorder.h"
#include "panellook.h"
#include "pollloop.h"
#include "portsettings.h"
#include "prompts.h"
#include "rescuefiles.h"
#ifdef Q_OS_WIN
#include "sessionend.h"
#endif
#include "servicelink.h"
#include "serviceprobe.h"
#include "shutdownsignals.h"
#include "terminalbox.h"
#include "trayicon.h"
#include "twips.h"
#include "viewerclient.h"
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
#include "desktopnotifier.h"
#endif

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int kTimerInterval = 1000; // milliseconds
constexpr int kCaptionGap = 2;        // pixels at least between a radio button's caption and the next control
const QColor kRed(0xFF, 0x00, 0x00);
}

frmTarvel::frmTarvel(DayClock::Source clock, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_clock(std::move(clock))
    , m_captureFolder(m_store.captureFolder())
    , m_capture(std::make_unique<CaptureLog>(m_captureFolder.folder, m_clock))
    , m_monitor(std::make_unique<CaptureMonitor>(1, PanelLook::channel1().caption))
    , m_dayFileTally(std::make_unique<DayFileTally>())
    , m_journal(std::make_unique<JournalRecorder>(
          m_captureFolder.folder, JournalRecorder::Who{ .program = QStringLiteral("window"), .version = CommandLine::version(),
                                                        .unattendedOpener = QStringLiteral("open at start") }))
{
    setObjectName(QStringLiteral("frmTarvel"));
    setWindowTitle(QStringLiteral("Communication Serial Port"));
    setFixedSize(twips(10995), twips(6690));
    setWindowIcon(QIcon::fromTheme(appDesktopId(), QIcon(QStringLiteral(":/icons/org.velmora.tarvel-48.png"))));
    // The layout was made for a narrow 8-point face with Thai glyphs (the toolkit's
    // wider default would cut captions short) and for a light palette.
    FormLook::applyTo(this);

    MSComm1.setObjectName(QStringLiteral("MSComm1"));
    MSComm2.setObjectName(QStringLiteral("MSComm2"));
    const auto resolver = [this](int portNumber) { return m_store.deviceForPort(portNumber); };
    MSComm1.setDeviceResolver(resolver);
    MSComm2.setDeviceResolver(resolver);
    for (MSComm *port : { &MSComm1, &MSComm2 })
        port->setListenerIdleLimit(m_store.listenerIdleLimit());

    buildControls();
    buildHealth();
    wireChannels();
    wireServiceLink();
    auto *dayFiles = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), this);
    connect(dayFiles, &QShortcut::activated, this, &frmTarvel::showDayFiles);
    connect(m_capturePanel->dayFilesButton(), &QPushButton::clicked, this, &frmTarvel::showDayFiles);
}

frmTarvel::~frmTarvel()
{
    // The link's last signals (its socket closing) must not reach the channels, which go first.
    m_serviceLink->stop();
}

void frmTarvel::buildControls()
{
    for (int i = 0; i < kChannels; ++i) {
        m_channels[i].number = i + 1;
        m_channels[i].members = buildPanel(PanelLook::forChannel(i + 1));
    }
    Line1 = new DashLine(QColor(0x00, 0xC0, 0x00), this);
    Line1->setObjectName(QStringLiteral("Line1"));
    Line1->setGeometry(twips(120), twips(3120) - 1, twips(7440) - twips(120), 3);
    buildClockPanel();

    Timer1 = new QTimer(this);
    Timer2 = new QTimer(this);
    Timer3 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer3->setObjectName(QStringLiteral("Timer3"));
    for (QTimer *timer : { Timer1, Timer2, Timer3 }) {
        timer->setInterval(kTimerInterval);
        timer->start();
    }

    for (Channel &channel : m_channels)
        attachChannel(channel);
}

void frmTarvel::attachChannel(Channel &channel)
{
    const int i = channel.number - 1;
    MSComm *const ports[kChannels] = { &MSComm1, &MSComm2 };
    QTimer *const statusTimers[kChannels] = { Timer1, Timer2 };
    // Only channel 2's mode line goes through ShowData2; everything else through ShowData.
    AppendFilter *const modeFilters[kChannels] = { &m_showData, &m_showData2 };
    ChannelMembers &m = channel.members;
    m.port = ports[i];
    m.statusTimer = statusTimers[i];
    m.modeFilter = modeFilters[i];
    m.dataFilter = &m_showData;
    if (channel.number == 1) {
        // Channel 1 captures into the day file, and the panel tells its health.
        m.capture = m_capture.get();
        m.health = &m_monitor->health();
    }
}

ChannelMembers frmTarvel::buildPanel(const PanelLook &look)
{
    using namespace ControlFactory;
    const auto name = [&look](const char *base, const char *index = "") {
        return QString::fromLatin1(base) + look.suffix + QString::fromLatin1(index);
    };
    QGroupBox *panel = frame(this, look.frameName, look.caption, 120, look.frameTop, 7320, 735);
    ChannelMembers m;
    m.modeOptions[0] = radio(panel, name("optModeRXTX", "(0)"), QStringLiteral("Event-driven"), 120, 280, 1335, 255);
    m.modeOptions[1] = radio(panel, name("optModeRXTX", "(1)"), QStringLiteral("Polling"), look.pollingLeft, 280,
                             look.pollingWidth, 255, look.optionColor);
    m.connectionLabel = label(panel, name("lblOncom"), QStringLiteral("Commport Setting"), 2370, 250, 2145, 300,
                              { .bordered = true, .centred = true, .textColor = look.optionColor });
    // In the face actually used a caption may not fit before the next control of the row.
    fitCaption(m.modeOptions[0], m.modeOptions[1]->x() - kCaptionGap);
    fitCaption(m.modeOptions[1], m.connectionLabel->x() - kCaptionGap);
    m.onOffButton = button(panel, name("cmdOnOffPort"), QStringLiteral("&On Comport"), 4680, look.buttonTop, 1245, 375, true);
    m.settingsButton = button(panel, name("cmdSetProp"), QStringLiteral("&Setting Com"), 6000, look.buttonTop, 1260, 375, true);

    m.box = new TerminalBox(this);
    m.box->setObjectName(name("txtRXTX"));
    m.box->setGeometry(twipsRect(120, look.boxTop, 7335, 1860));
    m.box->setBaseColor(look.boxColor);
    m.statusLine = label(this, name("lblStatus"), QStringLiteral("Status :"), 120, look.statusTop, 5895, 285,
                         { .bordered = true, .bold = true, .textColor = look.statusColor, .kind = LabelKind::KeptPaints });
    m.clock = label(this, name("lblTime"), QStringLiteral("Time"), 6120, look.statusTop, 1335, 270,
                    { .bordered = true, .centred = true, .bold = true, .textColor = look.statusColor, .kind = LabelKind::Clock });
    m.frame = panel;
    return m;
}

void frmTarvel::buildClockPanel()
{
    using namespace ControlFactory;
    Label1 = label(this, QStringLiteral("Label1"), QStringLiteral("Time"), 7920, 1200, 2055, 270,
                   { .bordered = true, .centred = true, .bold = true, .kind = LabelKind::Clock });
    Label2 = label(this, QStringLiteral("Label2"), QStringLiteral("Label2"), 7920, 1440, 2055, 255, { .bordered = true, .centred = true });
    txtfilename = new QLineEdit(this);
    txtfilename->setObjectName(QStringLiteral("txtfilename"));
    txtfilename->setGeometry(twipsRect(7920, 1680, 2055, 285));
    // Every change, typed or from the day check: a chunk is named by the text of its moment.
    connect(txtfilename, &QLineEdit::textChanged, this, [this](const QString &text) { m_capture->setFileName(text); });
    Command1 = button(this, QStringLiteral("Command1"), QStringLiteral("Command1"), 7920, 2040, 2055, 495, false);
    // The layout gives these no captions.
    Label1->setToolTip(QStringLiteral("Clock: date and time (MMDDYY/HH:MM:SS)"));
    Label2->setToolTip(QStringLiteral("When the current day file was started (MMDDYY/HH:MM:SS): the program's start, "
                                      "or the last change of day since"));
    Command1->setToolTip(QStringLiteral("Writes five test lines into the day file"));
}

void frmTarvel::buildHealth()
{
    // In the free space under the test button, down to the foot of channel 2's clock.
    m_capturePanel = new CapturePanel(this);
    m_capturePanel->setGeometry(twipsRect(7920, 2640, 2055, 3630));
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<TrayIcon>(*this, m_capture->folder());
        m_tray->icon().show();
    }
#ifdef TARVEL_DESKTOP_NOTIFICATIONS
    m_notifier = std::make_unique<DesktopNotifier>();
#else
    if (m_tray)
        m_notifier = std::make_unique<TrayNotifier>(m_tray->icon());
#endif
    m_monitor->setNotifier(m_notifier.get());
    connect(m_monitor.get(), &CaptureMonitor::changed, this, &frmTarvel::showHealth);
    connect(m_dayFileTally.get(), &DayFileTally::counted, this,
            [this](const QString &path, qint64 records, qint64 bytes, const QString &why) {
                m_monitor->setDayFileCount({ .path = path, .records = records, .bytes = bytes, .why = why });
            });
    showHealth();
}

QPushButton *frmTarvel::dayFilesButton() const
{
    return m_capturePanel->dayFilesButton();
}

void frmTarvel::loadAlarmSettings()
{
    const QString section = PortSettings::channelSection(1);
    QString why;
    const int minutes = AlarmSettings::minutes(m_store, section, &why);
    m_monitor->setAlarmMinutes(minutes, why);
    m_monitor->setAlertProgram(AlarmSettings::alertProgram(m_store));
}

HealthReading frmTarvel::healthReading() const
{
    return CaptureReading::read(m_channels[0].control->engine(), *m_capture, txtfilename->text(),
                                m_monitor->health().reading(), m_clock(), m_monotonic());
}

void frmTarvel::showHealth()
{
    const CaptureMonitor::Texts shown = m_serviceHealth ? *m_serviceHealth : m_monitor->texts();
    m_capturePanel->showState(shown);
    if (m_tray)
        m_tray->showState(shown);
}

void frmTarvel::wireChannels()
{
    QList<ChannelControl *> others;
    for (Channel &channel : m_channels) {
        channel.control = std::make_unique<ChannelControl>(channel.members, m_link, m_mod);
        if (channel.number != 1)
            others.append(channel.control.get());
    }
    // Channel 1's mode decides the polling loop's phase.
    m_pollLoop = std::make_unique<PollLoop>(m_link, *m_channels[0].control, others);
    for (Channel &channel : m_channels) {
        ChannelControl *control = channel.control.get();
        const ChannelMembers &members = channel.members;
        // The other channel may hold the device this one names; both may name one port
        // number, and a dialog maps a number to its device.
        for (const Channel &other : m_channels) {
            if (&other == &channel)
                continue;
            control->setPeer(other.control.get());
            connect(other.members.port, &MSComm::configurationChanged, control, &ChannelControl::updatePortToolTip);
        }
        control->setPollLoop([this] { m_pollLoop->PollPort(); });
        // The capture service, where it runs, owns the capturing channel's port.
        if (channel.number == 1) {
            control->engine().setOutsideOwner(&ServiceProbe::ownerText);
            connect(&control->engine(), &ChannelEngine::openedUnattended, this, [this] { m_journal->noteUnattendedOpen(); });
        }
        connect(members.onOffButton, &QPushButton::clicked, control, &ChannelControl::clicked);
        for (qint16 index = 0; index < 2; ++index) {
            connect(members.modeOptions[index], &QRadioButton::toggled, control, [control, index](bool checked) {
                if (checked && !control->modeSelected(index))
                    Prompts::showFailure(control->members().box->window(), control->errorString());
            });
        }
        connect(members.statusTimer, &QTimer::timeout, control,
                [this, control] { control->statusTick(DayClock::timeText(m_clock())); });
        connect(members.settingsButton, &QPushButton::clicked, this, [this, &channel] { openProperties(channel); });
        connect(members.onOffButton, &QPushButton::clicked, this,
                [this, &channel] { channel.clickedBeforeOpenAtStart = !m_openAtStartPosted; });
    }
    connect(Timer3, &QTimer::timeout, this, &frmTarvel::clockTick);
    connect(Command1, &QPushButton::clicked, this, &frmTarvel::testWrite);
}

void frmTarvel::wireServiceLink()
{
    m_serviceLink = std::make_unique<ServiceLink>();
    ViewerClient &client = m_serviceLink->client();
    channel1().setViewer(&client);
    // A port the window opened itself (no service was there) is not given up to one that comes.
    m_serviceLink->setAllowed([this] { return !MSComm1.PortOpen(); });
    connect(&client, &ViewerClient::attached, this, [this, &client] {
        if (m_tray)
            m_tray->setCaptureFolder(client.captureFolder());
    });
    connect(&client, &ViewerClient::health, this, [this](const ViewerMessages::Health &health) {
        m_serviceHealth = CaptureMonitor::Texts { .tone = CaptureMonitor::Tone(qMin<quint8>(health.tone, quint8(CaptureMonitor::Tone::Alarm))),
                                                  .state = health.state,
                                                  .counts = health.counts,
                                                  .lastRecord = health.lastRecord,
                                                  .toolTip = health.toolTip };
        showHealth();
    });
    connect(&client, &ViewerClient::detached, this, [this] {
        if (m_tray)
            m_tray->setCaptureFolder(m_capture->folder());
        if (std::exchange(m_serviceHealth, std::nullopt))
            showHealth();
    });
    // The service runs the alert command; the desktop is the window's.
    connect(&client, &ViewerClient::alarm, this, [this](const ViewerMessages::Alarm &alarm) {
        if (m_notifier)
            m_notifier->notify(alarm.summary, PanelLook::channel1().caption + QStringLiteral(": ") + AlertCommand::fitted(alarm.detail),
                               alarm.raises);
    });
}

QString frmTarvel::shownCaptureFolder() const
{
    const ViewerClient &client = m_serviceLink->client();
    return client.isAttached() && !client.captureFolder().isEmpty() ? client.captureFolder() : m_capture->folder();
}

void frmTarvel::Form_Load()
{
    Label2->setText(DayClock::clockText(m_clock()));
    m_failures.enter();
    QCoreApplication::setOrganizationName(appOrganization());
    QCoreApplication::setApplicationName(appTitle());
    loadAlarmSettings();
    // Defaults in place of a store that cannot be read may open the wrong device: say so.
    if (QString why; !m_store.isReadable(&why))
        Prompts::showExclamation(this, why + QStringLiteral(". The program goes on with its default settings."));
    for (Channel &channel : m_channels) {
        if (!loadChannel(channel))
            return;
    }
    m_failures.enter();
    m_loaded = true;
    openAtStart();
    m_serviceLink->start();
}

bool frmTarvel::loadChannel(Channel &channel)
{
    m_failures.enter();
    QCoreApplication::setApplicationName(appTitle());
    channel.control->PortIsOpen = false;
    channel.members.modeOptions[0]->setChecked(true); // optModeRXTX(0), optModeRXTX2(0)
    channel.control->PortMode = 0;
    channel.members.box->setTextColor(kRed); // txtRXTX, txtRXTX2
    const auto showFailure = [this](const QString &description) { Prompts::showExclamation(this, description); };
    if (PortSettings::RestorePortSettings(*channel.members.port, PortSettings::channelSection(channel.number), m_mod,
                                          m_failures, m_store, showFailure)
        == PortSettings::Outcome::Stop)
        return false;
    m_link.StopPolling = false;
    return true;
}

void frmTarvel::openAtStart()
{
    // Only once the load handler has run to its end and the window is shown, and
    // from the event loop: each open enters a polling loop that does not return.
    // And only once the clock has named the day file: what the device sends at
    // once (what it held while the line was down) would go to the fallback file.
    if (!m_loaded || !m_shown || txtfilename->text().isEmpty() || m_openAtStartPosted)
        return;
    m_openAtStartPosted = true;
    for (Channel &channel : m_channels) {
        if (channel.clickedBeforeOpenAtStart
            || !PortSettings::openAtStart(m_store, PortSettings::channelSection(channel.number)))
            continue;
        QTimer::singleShot(0, channel.control.get(), &ChannelControl::openUnattended);
    }
}

void frmTarvel::clockTick()
{
    const QString text = DayClock::clockText(m_clock());
    if (text != Label1->text()) {
        ClockLabel::showTime(Label1, text);
        dayCheck();
    }
    // Once a second, whatever the clock says: held chunks tried again, written data synced.
    m_capture->tick();
    // A tooltip set again, even to the same text, costs an event.
    if (const QString report = m_capture->report(); report != txtfilename->toolTip())
        txtfilename->setToolTip(report);
    // The panel, the tray and the alarms: once a second, on this tick, whatever the record rate.
    m_monitor->update(healthReading());
    m_journal->tick(m_monitor->health().reading());
    if (const QString problem = m_journal->takeProblem(); !problem.isEmpty())
        ConsoleText::say(stderr, problem);
    countDayFile();
}

void frmTarvel::countDayFile()
{
    // A new day, or another name in the box: that file is counted from its start.
    const HealthReading &reading = m_monitor->health().reading();
    m_dayFileTally->lookAt(reading.dayFile, m_capture->writtenBytes(), reading.monotonic);
}

void frmTarvel::dayCheck()
{
    const QString previous = DayClock::dayStamp(Label2->text());
    const QString today = DayClock::dayStamp(Label1->text());
    txtfilename->setText(today);
    openAtStart();
    if (today != previous)
        Label2->setText(Label1->text());
    if (m_capture->ensureDayFile(today)) {
        m_dayFileErrorShown = false;
        return;
    }
    // Tried again every second; said once until it works again.
    if (m_dayFileErrorShown)
        return;
    m_dayFileErrorShown = true;
    Prompts::showFailure(this, m_capture->errorString());
}

void frmTarvel::testWrite()
{
    const CaptureLog::Result result = m_capture->testWrite();
    if (result == CaptureLog::Written)
        return;
    Prompts::showFailure(this, m_capture->errorString());
}

void frmTarvel::closeEvent(QCloseEvent *event)
{
    shutDown(ShutdownNotice::Box);
    event->accept();
}

void frmTarvel::closeForSignal()
{
    shutDown(ShutdownNotice::StandardError);
    close();
}

void frmTarvel::followShutdowns(ShutdownSignals &stops)
{
    connect(&stops, &ShutdownSignals::received, this, &frmTarvel::stopForShutdown);
#if !defined(QT_NO_SESSIONMANAGER) && !defined(Q_OS_WIN)
    // Windows asks first, and another program may yet cancel; its end comes through SessionEnd.
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Nobody may be left to answer a box when the session ends.
        connect(gui, &QGuiApplication::commitDataRequest, this, &frmTarvel::stopForShutdown);
    }
#endif
    // Whatever else ends the event loop: nothing held is left behind.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { shutDown(ShutdownNotice::StandardError); });
}

#ifdef Q_OS_WIN
void frmTarvel::followSessionEnd(SessionEnd &sessionEnd)
{
    connect(&sessionEnd, &SessionEnd::ending, this, &frmTarvel::stopForShutdown);
}
#endif

void frmTarvel::stopForShutdown()
{
    closeForSignal();
    // Ends every event loop, those of open boxes too, so the program can end; and,
    // posted, the main loop when it has not started yet (a box during start-up).
    QCoreApplication::exit(0);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

void frmTarvel::shutDown(ShutdownNotice notice)
{
    // Ends every polling loop at its next test. Safe to run again: what is done stays done.
    m_link.StopPolling = true;
    m_serviceLink->stop();
    for (Channel &channel : m_channels)
        channel.control->receiveWaiting();
    const CaptureLog::Rescue rescue = m_capture->finish(RescueFiles::folder());
    for (Channel &channel : m_channels)
        channel.control->stopRetries();
    for (Channel &channel : m_channels) {
        channel.members.port->setReconnect(false);
        channel.members.port->setPortOpen(false);
    }
    m_journal->stop(m_clock());
    for (Channel &channel : m_channels) {
        if (channel.properties)
            channel.properties->close();
    }
    // The tray's icon is a window of its own on some desktops: it must not keep the program alive.
    if (m_tray)
        m_tray->icon().hide();
    if (rescue.bytes == 0)
        return;
    const QString text = rescue.text();
    if (notice == ShutdownNotice::StandardError)
        ConsoleText::say(stderr, text);
    else
        Prompts::showFailure(this, text);
}

void frmTarvel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    openAtStart();
    // Said once the window is up, from the event loop, so the start is not held up.
    QTimer::singleShot(0, this, &frmTarvel::noticeCaptureFolder);
    QTimer::singleShot(0, this, &frmTarvel::noticeRescueFiles);
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void frmTarvel::noticeCaptureFolder()
{
    if (!m_captureFolder.notice.isEmpty())
        Prompts::showExclamation(this, m_captureFolder.notice);
}

void frmTarvel::bringToFront()
{
    if (!m_shown)
        return;
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void frmTarvel::noticeRescueFiles()
{
    const QStringList files = RescueFiles::list(RescueFiles::folder());
    if (!files.isEmpty())
        Prompts::showFailure(this, RescueFiles::noticeText(files));
}

void frmTarvel::openProperties(Channel &channel)
{
    ChannelMembers &members = channel.members;
    FrmProperties *dialog = FrmProperties::showOrRaise(channel.properties, PropertiesLook::forChannel(channel.number),
                                                       *members.port, *members.connectionLabel, m_mod, m_store, this);
    for (const Channel &other : m_channels) {
        if (&other != &channel)
            dialog->setPeer(other.members.port, other.members.frame->title());
    }
    if (const ChannelViewer *viewer = channel.control->viewer(); viewer && channel.control->viewing() && viewer->port())
        dialog->setViewer(&m_serviceLink->client(), *viewer->port());
    connect(dialog, &FrmProperties::saved, this, &frmTarvel::loadAlarmSettings, Qt::UniqueConnection);
}

void frmTarvel::showDayFiles()
{
    FrmDayFiles::showOrRaise(m_dayFiles, shownCaptureFolder(), *m_channels[0].members.box, this);
}
