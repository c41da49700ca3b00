#include "frmproperties.h"

#include "alarmsettings.h"
#include "controlfactory.h"
#include "detectedports.h"
#include "deviceaddress.h"
#include "deviceholder.h"
#include "formlook.h"
#include "failurerecord.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "portsettings.h"
#include "prompts.h"
#include "settingsstore.h"
#include "twips.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>

namespace {
constexpr int kPortCount = 16;
constexpr int kDeviceAreaHeight = 1095; // twips added below the original controls
constexpr int kAlarmAreaHeight = 375;   // twips added below those, on the capturing channel's dialog
constexpr int kDialogGap = 8; // pixels between two dialogs side by side

const char *const kSpeeds[] = { "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400",
                                "19200", "28800", "38400", "56000", "57600", "115200", "128000", "256000" };
const char *const kDataBits[] = { "4", "5", "6", "7", "8" };
const char *const kParities[] = { "Even", "Odd", "None", "Mark", "Space" };
const char *const kStopBits[] = { "1", "1.5", "2" };

template <std::size_t N>
void append(QComboBox *list, const char *const (&entries)[N])
{
    for (const char *entry : entries)
        list->addItem(QLatin1String(entry));
}

// Selects the entry equal to text; a value the list lacks is added so OK keeps it.
void selectOrAdd(QComboBox *list, const QString &text, bool mayAdd)
{
    int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0 && mayAdd && !text.isEmpty()) {
        list->addItem(text);
        index = list->count() - 1;
    }
    if (index >= 0)
        list->setCurrentIndex(index);
}

// The 1-based position pos of s, or the empty text outside it.
QString charAt(const QString &s, qsizetype pos)
{
    return pos >= 1 && pos <= s.size() ? s.mid(pos - 1, 1) : QString();
}
}

using namespace ControlFactory;

FrmProperties::FrmProperties(const PropertiesLook &look, MSComm &port, QLabel &connectionLabel, ModTarvel &mod,
                             SettingsStore &store, QWidget *parent)
    : QDialog(parent)
    , m_look(look)
    , m_port(port)
    , m_connectionLabel(connectionLabel)
    , m_mod(mod)
    , m_store(store)
{
    setObjectName(m_look.objectName);
    setWindowTitle(m_look.caption);
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const Qt::WindowFlags hints = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
        | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    setWindowFlags((m_look.border == PropertiesLook::Border::FixedDialog ? Qt::Dialog : Qt::Window) | hints);
    setFixedSize(twips(m_look.clientWidth),
                 twips(m_look.clientHeight + kDeviceAreaHeight + (m_look.quietAlarm ? kAlarmAreaHeight : 0)));
    // The captions were laid out for a narrow 8-point face with Thai glyphs (the
    // toolkit's wider default would cut "Connection Preferences" short in its frame)
    // and for a light palette.
    FormLook::applyTo(this);

    buildControls();
    LoadPropertySettings();
}

void FrmProperties::setPeer(const MSComm *port, const QString &caption)
{
    m_peer = port;
    m_peerCaption = caption;
}

FrmProperties *FrmProperties::showOrRaise(QPointer<FrmProperties> &slot, const PropertiesLook &look, MSComm &port,
                                          QLabel &connectionLabel, ModTarvel &mod, SettingsStore &store,
                                          QWidget *parent)
{
    // A closed dialog may still await its deletion (inside a polling loop it waits
    // until the loop returns): it counts as not open.
    if (!slot || !slot->isVisible()) {
        slot = new FrmProperties(look, port, connectionLabel, mod, store, parent);
        slot->show();
    }
    slot->raise();
    slot->activateWindow();
    return slot;
}

void FrmProperties::buildControls()
{
    const QColor caption = m_look.captionColor;
    const QColor optionText = m_look.optionColor;
    const QColor background = m_look.listBackground;
    const QColor text = m_look.listText;

    // Without a caption this frame has nothing to colour, and its buttons keep the standard text colour.
    fraSettings = frame(this, QStringLiteral("fraSettings"), QString(), 120, 0, 5565, 3495);
    Label1 = label(fraSettings, QStringLiteral("Label1"), QStringLiteral("Port:"), 330, 180, 495, 315, { .bold = true, .textColor = caption });
    cboPort = list(fraSettings, QStringLiteral("cboPort"), 900, 150, m_look.portListWidth, 315, background,
                   m_look.portListDefaultText ? QColor() : text);

    Frame1 = frame(fraSettings, QStringLiteral("Frame1"), QStringLiteral("Maximum Speed"), 180, 630, 2340, 870, caption);
    cboSpeed = list(Frame1, QStringLiteral("cboSpeed"), 375, 330, 1695, 315, background, text);

    Frame7 = frame(fraSettings, QStringLiteral("Frame7"), QStringLiteral("&Echo"), 2595, 630, 1590, 870, caption);
    optEcho[1] = radio(Frame7, QStringLiteral("optEcho(1)"), QStringLiteral("On"),
                        m_look.echoOnPosition.x(), m_look.echoOnPosition.y(), 555, 195, optionText);
    optEcho[0] = radio(Frame7, QStringLiteral("optEcho(0)"), QStringLiteral("Off"),
                        m_look.echoOffPosition.x(), m_look.echoOffPosition.y(), 615, 315, optionText);

    cmdOK = button(fraSettings, QStringLiteral("cmdOK"), QStringLiteral("OK"),
                   m_look.okPosition.x(), m_look.okPosition.y(), 1080, 780, true);
    cmdOK->setDefault(true);
    cmdCancel = button(fraSettings, QStringLiteral("cmdCancel"), QStringLiteral("Cancel"), 4320, 1680, 1080, 780, true);

    fraConnection = frame(fraSettings, QStringLiteral("fraConnection"), QStringLiteral("Connection Preferences"),
                          180, 1635, 2325, 1770, caption);
    Label3 = label(fraConnection, QStringLiteral("Label3"), QStringLiteral("Data Bits:"), 180, 375, 825, 285,
                   { .textColor = caption });
    cboDataBits = list(fraConnection, QStringLiteral("cboDataBits"), 1050, 330, 1140, 315, background, text);
    Label4 = label(fraConnection, QStringLiteral("Label4"), QStringLiteral("Parity:"), 180, 855, 615, 285,
                   { .textColor = caption });
    cboParity = list(fraConnection, QStringLiteral("cboParity"), 1050, 810, 1140, 315, background, text);
    Label5 = label(fraConnection, QStringLiteral("Label5"), QStringLiteral("Stop Bits:"), 180, 1320, 885, 285,
                   { .textColor = caption });
    cboStopBits = list(fraConnection, QStringLiteral("cboStopBits"), 1050, 1260, 1140, 315, background, text);

    Frame5 = frame(fraSettings, QStringLiteral("Frame5"), QStringLiteral("&Flow Control"), 2595, 1635, 1620, 1770,
                   caption);
    const struct
    {
        const char *caption;
        int top;
        int width;
    } flows[] = { { "None", 345, 855 }, { "Xon/Xoff", 645, 1095 }, { "RTS", 945, 735 }, { "Xon/RTS", 1245, 1155 } };
    for (int i = 0; i < 4; ++i) {
        optFlow[i] = radio(Frame5, QStringLiteral("optFlow(%1)").arg(i), QLatin1String(flows[i].caption),
                            180, flows[i].top, flows[i].width, 255, optionText);
        connect(optFlow[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                FlowChoice = qint16(i);
        });
    }
    for (int i = 0; i < 2; ++i) {
        connect(optEcho[i], &QRadioButton::toggled, this, [this, i](bool checked) {
            if (checked)
                EchoChoice = (i == 1);
        });
    }

    connect(cmdOK, &QPushButton::clicked, this, &FrmProperties::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &FrmProperties::cmdCancel_Click);

    buildDeviceChooser(m_look.clientHeight);
    if (m_look.quietAlarm)
        buildAlarmSetting(m_look.clientHeight + kDeviceAreaHeight);
}

void FrmProperties::buildAlarmSetting(int top)
{
    const QColor caption = m_look.captionColor;
    lblAlarm = label(this, QStringLiteral("lblAlarm"), QStringLiteral("&Alarm after"), 330, top + 30, 855, 285,
                     { .textColor = caption });
    spnAlarmMinutes = new QSpinBox(this);
    spnAlarmMinutes->setObjectName(QStringLiteral("spnAlarmMinutes"));
    spnAlarmMinutes->setGeometry(twipsRect(1200, top, 825, 315));
    spnAlarmMinutes->setRange(0, AlarmSettings::kMaxMinutes);
    spnAlarmMinutes->setToolTip(QStringLiteral("When the port is open and nothing arrives for this many minutes, "
                                               "the window, a desktop notification and the alert command say so. "
                                               "0: no alarms"));
    lblAlarm->setBuddy(spnAlarmMinutes);
    lblAlarmMinutes = label(this, QStringLiteral("lblAlarmMinutes"), QStringLiteral("minutes without a record (0 = off)"),
                            2115, top + 30, 3570, 285, { .textColor = caption });
}

void FrmProperties::buildDeviceChooser(int top)
{
    const QColor caption = m_look.captionColor;
    lblDevice = label(this, QStringLiteral("lblDevice"), QStringLiteral("&Device:"), 330, top + 60, 825, 285,
                      { .bold = true, .textColor = caption });
    cboDevice = list(this, QStringLiteral("cboDevice"), 1200, top + 30, 4485, 315, m_look.listBackground,
                     m_look.listText);
    cboDevice->setEditable(true);
    cboDevice->setInsertPolicy(QComboBox::NoInsert);
    cboDevice->setToolTip(QStringLiteral("The device opened for the selected port: pick a detected adapter, "
                                         "type a path or a network address (tcp://HOST:PORT, "
                                         "tcp-listen://ADDRESS:PORT, rfc2217://HOST:PORT); empty: the system's "
                                         "own name"));
    lblDevice->setBuddy(cboDevice);
    lblDeviceMap = label(this, QStringLiteral("lblDeviceMap"), QString(), 330, top + 405, 5355, 285,
                         { .textColor = caption });
    chkOpenAtStart = checkBox(this, QStringLiteral("chkOpenAtStart"),
                              QStringLiteral("Open this port when the program starts"), 330, top + 720, 5355, 285,
                              m_look.optionColor);

    connect(cboPort, &QComboBox::currentIndexChanged, this, [this] { showDeviceFor(selectedPortNumber()); });
}

void FrmProperties::fillDeviceChooser()
{
    cboDevice->clear();
    const auto detected = DetectedPorts::list();
    for (const DetectedPorts::Entry &entry : detected)
        cboDevice->addItem(entry.label, entry.path);
}

void FrmProperties::showDeviceFor(int portNumber)
{
    if (portNumber < 1) {
        lblDeviceMap->clear();
        cboDevice->setEditText(QString());
        return;
    }
    if (m_viewed) {
        // The service's store maps numbers to devices; only the open one's is known here.
        lblDeviceMap->setText(portNumber == m_viewed->choice.commPort
                                  ? QStringLiteral("Com%1 opens %2").arg(portNumber).arg(m_viewed->device)
                                  : QStringLiteral("Com%1 opens what the capture service's store names").arg(portNumber));
        cboDevice->setEditText(portNumber == m_viewed->choice.commPort ? m_viewed->device : QString());
        return;
    }
    const QString device = m_store.deviceForPort(portNumber);
    lblDeviceMap->setText(QStringLiteral("Com%1 opens %2").arg(portNumber).arg(device));
    const int index = cboDevice->findData(device);
    if (index >= 0)
        cboDevice->setCurrentIndex(index);
    else
        cboDevice->setEditText(device);
}

QString FrmProperties::chosenDevice() const
{
    const QString text = cboDevice->currentText();
    const int index = cboDevice->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        return cboDevice->itemData(index).toString();
    return text.trimmed();
}

int FrmProperties::selectedPortNumber() const
{
    return cboPort->currentIndex() < 0 ? 0 : cboPort->currentData().toInt();
}

void FrmProperties::LoadPropertySettings()
{
    for (QComboBox *box : { cboPort, cboSpeed, cboDataBits, cboParity, cboStopBits })
        box->clear();
    for (int n = 1; n <= kPortCount; ++n)
        cboPort->addItem(QStringLiteral("Com%1").arg(n), n);
    append(cboSpeed, kSpeeds);
    append(cboDataBits, kDataBits);
    append(cboParity, kParities);
    append(cboStopBits, kStopBits);
    fillDeviceChooser();

    const ViewerMessages::PortChoice shown = shownChoice();
    // Positions are counted from the end; the stop bits "1.5" take two more characters.
    const QString s = shown.settings;
    const qsizetype L = s.size();
    const qsizetype A = s.contains(QLatin1Char('.')) ? 2 : 0;
    // Only a well-formed string gets its odd values added as entries.
    const bool wellFormed = MSComm::parseSettings(s);

    const qsizetype speedLength = L - A - 6;
    if (speedLength > 0)
        selectOrAdd(cboSpeed, s.left(speedLength), wellFormed);

    const QString parity = charAt(s, L - A - 4);
    const struct
    {
        const char *letter;
        int index;
    } parities[] = { { "e", 0 }, { "o", 1 }, { "n", 2 }, { "m", 3 }, { "s", 4 } };
    for (const auto &p : parities) {
        if (parity == QLatin1String(p.letter))
            cboParity->setCurrentIndex(p.index);
    }

    selectOrAdd(cboDataBits, charAt(s, L - A - 2), wellFormed);
    if (L >= A + 1)
        selectOrAdd(cboStopBits, s.right(A + 1), wellFormed);

    const int number = shown.commPort;
    if (number >= 1 && number <= kPortCount) {
        cboPort->setCurrentIndex(number - 1);
    } else if (number >= 1) {
        cboPort->addItem(QStringLiteral("Com%1").arg(number), number);
        cboPort->setCurrentIndex(cboPort->count() - 1);
    }
    showDeviceFor(selectedPortNumber());

    const int handshaking = shown.handshaking;
    if (handshaking >= 0 && handshaking < 4)
        optFlow[handshaking]->setChecked(true);

    optEcho[shown.echo ? 1 : 0]->setChecked(true);
    chkOpenAtStart->setChecked(shown.openAtStart);
    if (spnAlarmMinutes)
        spnAlarmMinutes->setValue(shown.alarmMinutes);
}

ViewerMessages::PortChoice FrmProperties::shownChoice() const
{
    if (m_viewed)
        return m_viewed->choice;
    return { .commPort = quint16(m_port.CommPort()),
             .settings = m_port.Settings(),
             .handshaking = quint8(m_port.Handshaking()),
             .echo = m_mod.EchoOn,
             .openAtStart = PortSettings::openAtStart(m_store, m_look.recordSection),
             .alarmMinutes = spnAlarmMinutes ? AlarmSettings::minutes(m_store, m_look.recordSection) : 0 };
}

QString FrmProperties::chosenSettings() const
{
    return cboSpeed->currentText().trimmed() + QLatin1Char(',') + cboParity->currentText().left(1) + QLatin1Char(',')
        + cboDataBits->currentText().trimmed() + QLatin1Char(',') + cboStopBits->currentText().trimmed();
}

void FrmProperties::cmdOK_Click()
{
    FailureRecord failures;
    failures.enter();
    const auto failed = [&] {
        if (!failures.failed())
            return false;
        Prompts::showExclamation(this, failures.description());
        return true;
    };

    if (m_viewed) {
        sendToService();
        return;
    }
    m_mod.EchoOn = EchoChoice;

    const int oldNumber = m_port.CommPort();
    const int newNumber = selectedPortNumber();

    // Tried for this run only, so that a reopen on the new number finds its device;
    // written with the record once every step has passed.
    const QString device = newNumber >= 1 ? chosenDevice() : QString();
    if (newNumber >= 1) {
        // A mistyped network address is said now, not at the next open.
        const DeviceAddress address = DeviceAddress::parse(device);
        if (address.kind == DeviceAddress::Kind::Invalid)
            failures.record(address.error);
        if (failed())
            return;
    }
    const bool deviceChanged = newNumber >= 1 && device != m_store.deviceForPort(newNumber);
    if (deviceChanged)
        m_store.tryDeviceForPort(newNumber, device);
    const auto failedHere = [&] {
        if (!failed())
            return false;
        if (deviceChanged)
            m_store.forgetTriedDevice(newNumber);
        return true;
    };

    if (newNumber != oldNumber) {
        if (m_port.PortOpen() && m_peer) {
            const QString held = DeviceHolder::heldBy(newNumber, m_store.deviceForPort(newNumber), *m_peer, m_peerCaption);
            if (!held.isEmpty()) {
                // Said before this port lets go of its own device, which it keeps.
                failures.record(held);
                if (failed())
                    return;
            }
        }
        bool wasOpen = false;
        if (m_port.PortOpen()) {
            if (!m_port.setPortOpen(false))
                failures.record(m_port.errorString());
            wasOpen = true;
        }
        if (!m_port.setCommPort(newNumber))
            failures.record(m_port.errorString());
        if (!failures.failed() && wasOpen && !m_port.setPortOpen(true))
            failures.record(m_port.errorString());
        if (failedHere()) {
            m_port.setCommPort(oldNumber);
            return;
        }
    }

    if (!m_port.setSettings(chosenSettings()))
        failures.record(m_port.errorString());

    m_connectionLabel.setText(QStringLiteral("OnCom:") + m_port.Settings());
    if (failedHere())
        return;

    if (!m_port.setHandshaking(FlowChoice))
        failures.record(m_port.errorString());
    if (failedHere())
        return;

    if (deviceChanged)
        m_store.setDeviceForPort(newNumber, device);
    PortSettings::SavePortSettings(m_port, m_look.recordSection, m_mod, m_store);
    PortSettings::setOpenAtStart(m_store, m_look.recordSection, chkOpenAtStart->isChecked());
    if (spnAlarmMinutes)
        AlarmSettings::setMinutes(m_store, m_look.recordSection, spnAlarmMinutes->value());
    Q_EMIT saved();
    close();
}

void FrmProperties::cmdCancel_Click()
{
    close();
}

void FrmProperties::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_placed)
        return;
    m_placed = true;
    placeOnScreen();
}

void FrmProperties::placeOnScreen()
{
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame(QPoint(), frameGeometry().size());
    if (m_look.placement == PropertiesLook::Placement::OwnLoadCode) {
        // The load code's own arithmetic: the whole screen, the outer size.
        const QRect whole = screen->geometry();
        frame.moveTopLeft(QPoint(whole.x() + (whole.width() - frame.width()) / 2,
                                 whole.y() + (whole.height() - frame.height()) / 2));
    } else {
        frame.moveCenter(screen->availableGeometry().center());
    }
    move(besideOtherDialogs(frame, screen->availableGeometry()).topLeft());
}

QRect FrmProperties::besideOtherDialogs(QRect frame, const QRect &room) const
{
    // Both dialogs centre themselves: the second would hide the first.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        const auto *other = qobject_cast<FrmProperties *>(window);
        if (!other || other == this || !other->isVisible() || !other->frameGeometry().intersects(frame))
            continue;
        // The side with more room; on a screen too small for both, as far over as it goes.
        const QRect taken = other->frameGeometry();
        if (room.right() - taken.right() >= taken.left() - room.left())
            frame.moveLeft(std::min(taken.right() + 1 + kDialogGap, room.right() + 1 - frame.width()));
        else
            frame.moveLeft(std::max(taken.left() - kDialogGap - frame.width(), room.left()));
    }
    return frame;
}
