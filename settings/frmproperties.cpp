#include "frmproperties.h"

#include "detectedports.h"
#include "deviceaddress.h"
#include "failurerecord.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "portsettings.h"
#include "prompts.h"
#include "settingsstore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace {
constexpr int kTwipsPerPixel = 15;
constexpr int kPortCount = 16;
constexpr int kDeviceAreaHeight = 1095; // twips added below the original controls
constexpr double kFontPoints = 8.0;     // points

const char *const kSpeeds[] = { "110",   "300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400",
                                "19200", "28800", "38400", "56000", "57600", "115200", "128000", "256000" };
const char *const kDataBits[] = { "4", "5", "6", "7", "8" };
// LoadPropertySettings selects these by index and cmdOK_Click sends the first letter as the parity
// code, so the order and the distinct first letters both matter.
const char *const kParities[] = { "Even", "Odd", "None", "Mark", "Space" };
const char *const kStopBits[] = { "1", "1.5", "2" };

int px(int twips)
{
    return qRound(double(twips) / kTwipsPerPixel);
}

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(px(left), px(top), px(width), px(height));
}

void setBold(QWidget *w, bool bold)
{
    // Set either way: a bold frame would otherwise pass its weight on to its children.
    QFont font = w->font();
    font.setBold(bold);
    w->setFont(font);
}

void setTextColor(QWidget *w, const QColor &color)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

void setListColors(QComboBox *list, const QColor &background, const QColor &text)
{
    QPalette p = list->palette();
    p.setColor(QPalette::Base, background);
    p.setColor(QPalette::Button, background);
    // No colour given: the toolkit's own, not whatever a frame around it passes on.
    const QPalette standard = QApplication::palette(list);
    for (QPalette::ColorRole role : { QPalette::Text, QPalette::ButtonText, QPalette::WindowText })
        p.setColor(role, text.isValid() ? text : standard.color(role));
    list->setPalette(p);
}

QGroupBox *frame(QWidget *parent, const char *name, const QString &caption, QRect geometry, const QColor &color)
{
    auto *box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    setBold(box, true);
    if (color.isValid())
        setTextColor(box, color);
    return box;
}

QLabel *label(QWidget *parent, const char *name, const QString &caption, QRect geometry, bool bold,
              const QColor &color)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    setBold(l, bold);
    setTextColor(l, color);
    return l;
}

QComboBox *list(QWidget *parent, const char *name, QRect geometry, const QColor &background, const QColor &text)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QLatin1String(name));
    combo->setEditable(false);
    combo->setGeometry(geometry);
    setBold(combo, false);
    setListColors(combo, background, text);
    return combo;
}

QRadioButton *option(QWidget *parent, const QString &name, const QString &caption, QRect geometry,
                     const QColor &color)
{
    auto *radio = new QRadioButton(caption, parent);
    radio->setObjectName(name);
    radio->setGeometry(geometry);
    setBold(radio, false);
    setTextColor(radio, color);
    return radio;
}

QPushButton *button(QWidget *parent, const char *name, const QString &caption, QRect geometry)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    setBold(b, true);
    return b;
}

// The array length is deduced from the argument, so a table can grow without a count to keep in
// step.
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
    // An unknown value that may not be added leaves the list at the entry it had, which after
    // filling is the first one.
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
    // Callers count back from the end, so a short string leads to positions of zero or below; the
    // empty text they get matches no entry and is not added either.
    return pos >= 1 && pos <= s.size() ? s.mid(pos - 1, 1) : QString();
}
}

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
    setFixedSize(px(m_look.clientWidth), px(m_look.clientHeight + kDeviceAreaHeight));
    // The captions were laid out for a narrow 8-point face with Thai glyphs; the
    // toolkit's wider default would cut "Connection Preferences" short in its frame.
    QFont face = font();
    face.setFamilies({ QStringLiteral("Loma"), QStringLiteral("Tahoma"), face.family() });
    face.setPointSizeF(kFontPoints);
    setFont(face);

    buildControls();
    LoadPropertySettings();
}

FrmProperties *FrmProperties::showOrRaise(QPointer<FrmProperties> &slot, const PropertiesLook &look, MSComm &port,
                                          QLabel &connectionLabel, ModTarvel &mod, SettingsStore &store,
                                          QWidget *parent)
{
    // A closed dialog may still await its deletion (inside a polling loop it waits
    // until the loop returns): it counts as not open.
    if (!slot || !slot->isVisible()) {
        // Overwriting the slot does not touch a closed dialog still waiting for its deletion, so
        // two may exist for a moment, but only the new one is reachable through the slot.
        slot = new FrmProperties(look, port, connectionLabel, mod, store, parent);
        slot->show();
    }
    // A dialog already open is brought forward as it is, with its unsaved edits; the other
    // arguments are then unused.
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
    fraSettings = frame(this, "fraSettings", QString(), twipsRect(120, 0, 5565, 3495), QColor());
    Label1 = label(fraSettings, "Label1", QStringLiteral("Port:"), twipsRect(330, 180, 495, 315), true, caption);
    cboPort = list(fraSettings, "cboPort", twipsRect(900, 150, m_look.portListWidth, 315), background,
                   m_look.portListDefaultText ? QColor() : text);

    Frame1 = frame(fraSettings, "Frame1", QStringLiteral("Maximum Speed"), twipsRect(180, 630, 2340, 870), caption);
    cboSpeed = list(Frame1, "cboSpeed", twipsRect(375, 330, 1695, 315), background, text);

    Frame7 = frame(fraSettings, "Frame7", QStringLiteral("&Echo"), twipsRect(2595, 630, 1590, 870), caption);
    optEcho[1] = option(Frame7, QStringLiteral("optEcho(1)"), QStringLiteral("On"),
                        twipsRect(m_look.echoOnPosition.x(), m_look.echoOnPosition.y(), 555, 195), optionText);
    optEcho[0] = option(Frame7, QStringLiteral("optEcho(0)"), QStringLiteral("Off"),
                        twipsRect(m_look.echoOffPosition.x(), m_look.echoOffPosition.y(), 615, 315), optionText);

    cmdOK = button(fraSettings, "cmdOK", QStringLiteral("OK"),
                   twipsRect(m_look.okPosition.x(), m_look.okPosition.y(), 1080, 780));
    cmdOK->setDefault(true);
    cmdCancel = button(fraSettings, "cmdCancel", QStringLiteral("Cancel"), twipsRect(4320, 1680, 1080, 780));

    fraConnection = frame(fraSettings, "fraConnection", QStringLiteral("Connection Preferences"),
                          twipsRect(180, 1635, 2325, 1770), caption);
    Label3 = label(fraConnection, "Label3", QStringLiteral("Data Bits:"), twipsRect(180, 375, 825, 285), false,
                   caption);
    cboDataBits = list(fraConnection, "cboDataBits", twipsRect(1050, 330, 1140, 315), background, text);
    Label4 = label(fraConnection, "Label4", QStringLiteral("Parity:"), twipsRect(180, 855, 615, 285), false,
                   caption);
    cboParity = list(fraConnection, "cboParity", twipsRect(1050, 810, 1140, 315), background, text);
    Label5 = label(fraConnection, "Label5", QStringLiteral("Stop Bits:"), twipsRect(180, 1320, 885, 285), false,
                   caption);
    cboStopBits = list(fraConnection, "cboStopBits", twipsRect(1050, 1260, 1140, 315), background, text);

    Frame5 = frame(fraSettings, "Frame5", QStringLiteral("&Flow Control"), twipsRect(2595, 1635, 1620, 1770),
                   caption);
    const struct
    {
        const char *caption;
        int top;
        int width;
    } flows[] = { { "None", 345, 855 }, { "Xon/Xoff", 645, 1095 }, { "RTS", 945, 735 }, { "Xon/RTS", 1245, 1155 } };
    for (int i = 0; i < 4; ++i) {
        optFlow[i] = option(Frame5, QStringLiteral("optFlow(%1)").arg(i), QLatin1String(flows[i].caption),
                            twipsRect(180, flows[i].top, flows[i].width, 255), optionText);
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
}

void FrmProperties::buildDeviceChooser(int top)
{
    const QColor caption = m_look.captionColor;
    lblDevice = label(this, "lblDevice", QStringLiteral("&Device:"), twipsRect(330, top + 60, 825, 285), true,
                      caption);
    cboDevice = new QComboBox(this);
    cboDevice->setObjectName(QStringLiteral("cboDevice"));
    cboDevice->setEditable(true);
    cboDevice->setInsertPolicy(QComboBox::NoInsert);
    cboDevice->setGeometry(twipsRect(1200, top + 30, 4485, 315));
    cboDevice->setToolTip(QStringLiteral("The device opened for the selected port: pick a detected adapter, "
                                         "type a path or a network address (tcp://HOST:PORT, "
                                         "tcp-listen://ADDRESS:PORT, rfc2217://HOST:PORT); empty: the system's "
                                         "own name"));
    setBold(cboDevice, false);
    setListColors(cboDevice, m_look.listBackground, m_look.listText);
    lblDevice->setBuddy(cboDevice);
    lblDeviceMap = label(this, "lblDeviceMap", QString(), twipsRect(330, top + 405, 5355, 285), false, caption);
    chkOpenAtStart = new QCheckBox(QStringLiteral("Open this port when the program starts"), this);
    chkOpenAtStart->setObjectName(QStringLiteral("chkOpenAtStart"));
    chkOpenAtStart->setGeometry(twipsRect(330, top + 720, 5355, 285));
    setBold(chkOpenAtStart, false);
    setTextColor(chkOpenAtStart, m_look.optionColor);

    connect(cboPort, &QComboBox::currentIndexChanged, this, [this] { showDeviceFor(selectedPortNumber()); });
}

void FrmProperties::fillDeviceChooser()
{
    cboDevice->clear();
    const auto detected = DetectedPorts::list();
    // The label is what the user sees; the path travels as the entry's data, where showDeviceFor
    // and chosenDevice look it up.
    for (const DetectedPorts::Entry &entry : detected)
        cboDevice->addItem(entry.label, entry.path);
}

void FrmProperties::showDeviceFor(int portNumber)
{
    // Zero is what selectedPortNumber gives when no port is selected.
    if (portNumber < 1) {
        lblDeviceMap->clear();
        cboDevice->setEditText(QString());
        return;
    }
    // The device box belongs to the port now selected: text typed for another port is replaced
    // here and not remembered.
    const QString device = m_store.deviceForPort(portNumber);
    lblDeviceMap->setText(QStringLiteral("Com%1 opens %2").arg(portNumber).arg(device));
    // A detected device appears under its label, any other under its bare path. The match is
    // exact, so a link that leads to a listed device is shown as the link.
    const int index = cboDevice->findData(device);
    if (index >= 0)
        cboDevice->setCurrentIndex(index);
    else
        cboDevice->setEditText(device);
}

QString FrmProperties::chosenDevice() const
{
    const QString text = cboDevice->currentText();
    // Goes by the visible text, since the index of an editable box can stay on an entry while the
    // user types over it. Picking "/dev/ttyUSB0 (Adapter)" gives "/dev/ttyUSB0"; typing "
    // /dev/ttyS4 " gives "/dev/ttyS4".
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

    // Positions are counted from the end; the stop bits "1.5" take two more characters.
    const QString s = m_port.Settings();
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

    const int number = m_port.CommPort();
    if (number >= 1 && number <= kPortCount) {
        cboPort->setCurrentIndex(number - 1);
    } else if (number >= 1) {
        cboPort->addItem(QStringLiteral("Com%1").arg(number), number);
        cboPort->setCurrentIndex(cboPort->count() - 1);
    }
    showDeviceFor(selectedPortNumber());

    const int handshaking = m_port.Handshaking();
    if (handshaking >= 0 && handshaking < 4)
        optFlow[handshaking]->setChecked(true);

    optEcho[m_mod.EchoOn ? 1 : 0]->setChecked(true);
    chkOpenAtStart->setChecked(PortSettings::openAtStart(m_store, m_look.recordSection));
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

    const QString settings = cboSpeed->currentText().trimmed() + QLatin1Char(',') + cboParity->currentText().left(1)
        + QLatin1Char(',') + cboDataBits->currentText().trimmed() + QLatin1Char(',')
        + cboStopBits->currentText().trimmed();
    if (!m_port.setSettings(settings))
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
    close();
}

void FrmProperties::cmdCancel_Click()
{
    // Edits that OK has not applied live only in the controls, FlowChoice and EchoChoice, and go
    // with the dialog.
    close();
}

void FrmProperties::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for instance after being hidden; later shows must not
    // pull it back from where the user moved it.
    if (m_placed)
        return;
    m_placed = true;
    placeOnScreen();
}

void FrmProperties::placeOnScreen()
{
    // With no screen at all the window stays where the window system put it.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QSize outer = frameGeometry().size();
    if (m_look.placement == PropertiesLook::Placement::OwnLoadCode) {
        // The load code's own arithmetic: the whole screen, the outer size.
        const QRect whole = screen->geometry();
        // An outer size of 400 by 350 on a 1920 by 1080 screen lands 760 from the left and 365
        // from the top. Adding the screen's own origin keeps the window on that screen when there
        // are several.
        move(whole.x() + (whole.width() - outer.width()) / 2, whole.y() + (whole.height() - outer.height()) / 2);
    } else {
        QRect frame(QPoint(), outer);
        // The available area leaves out task bars and panels, so the centre can differ from that
        // of the whole screen used above.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}
