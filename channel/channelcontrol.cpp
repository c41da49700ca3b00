#include "channelcontrol.h"

#include "appendfilter.h"
#include "capturehealth.h"
#include "clocklabel.h"
#include "codepage.h"
#include "deviceaddress.h"
#include "deviceholder.h"
#include "eventtext.h"
#include "linkstate.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "prompts.h"
#include "terminalbox.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>

namespace {
constexpr QLatin1StringView kStatusPrefix("Status Com : ");
constexpr QLatin1StringView kReceive(" Receive ");
constexpr QLatin1StringView kClosedByCancel("Port closed: the next click on OffCom resets the channel");
const QChar kCR = QChar(13);
constexpr int kRetryInterval = 2000; // milliseconds between unattended opens
constexpr int kBeepInterval = 1000;  // milliseconds, at least, between two beeps
}

ChannelControl::ChannelControl(const ChannelMembers &members, LinkState &link, ModTarvel &mod, QObject *parent)
    : QObject(parent)
    , m(members)
    , m_link(link)
    , m_mod(mod)
    , m_receiveText(kReceive)
    , m_receiveStatus(kStatusPrefix + kReceive)
{
    connect(m.port, &MSComm::OnComm, this, &ChannelControl::onComm);
    m.box->setKeyPressHook([this](quint16 &code) { keyPress(code); });
    m.box->setLineOpen([this] { return m.port->PortOpen(); });
    connect(m.port, &MSComm::configurationChanged, this, &ChannelControl::updatePortToolTip);
    connect(m.port, &MSComm::openFinished, this, &ChannelControl::onOpenFinished);
    connect(m.port, &MSComm::callersChanged, this, &ChannelControl::onCallersChanged);
    updatePortToolTip();
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryInterval);
    connect(&m_retryTimer, &QTimer::timeout, this, &ChannelControl::openUnattended);
}

void ChannelControl::updatePortToolTip()
{
    QString tip = QStringLiteral("Com%1 = %2, %3")
                      .arg(QString::number(m.port->CommPort()), m.port->devicePath(), m.port->Settings());
    if (m.port->PortOpen() && DeviceAddress::parse(m.port->openedDevice()).kind == DeviceAddress::Kind::TcpListen) {
        const PortDevice::Callers callers = m.port->callers();
        tip += QStringLiteral("\nConnected: %1").arg(callers.connectedText());
        tip += QStringLiteral("\nCallers refused: %1").arg(callers.refused);
        if (callers.refused > 0)
            tip += QStringLiteral(" (the last %1)").arg(callers.lastRefused);
    }
    m.connectionLabel->setToolTip(tip);
}

void ChannelControl::onCallersChanged()
{
    updatePortToolTip();
    const PortDevice::Callers callers = m.port->callers();
    if (callers.refused <= m_refusedSaid) {
        m_refusedSaid = callers.refused; // a new open counts afresh
        return;
    }
    m_refusedSaid = callers.refused;
    // A refused caller may be the phone system itself, so say it, and how full the house is.
    m.statusLine->setText(kStatusPrefix
                          + QStringLiteral("Refused %1 (%2 refused); connected: %3")
                                .arg(callers.lastRefused, QString::number(callers.refused), callers.connectedText()));
}

QString ChannelControl::heldByPeer() const
{
    if (!m_peer)
        return {};
    return DeviceHolder::heldBy(m.port->CommPort(), m.port->devicePath(), *m_peer->m.port, m_peer->m.frame->title());
}

void ChannelControl::showFailure(const QString &description)
{
    Prompts::showFailure(m.box->window(), description);
}

void ChannelControl::reportOpenFailure(const QString &description)
{
    if (!m_unattended) {
        showFailure(description);
        return;
    }
    // Nobody may be there to answer a box: say it on the status line and try again.
    m.statusLine->setText(kStatusPrefix + description);
    m_retryTimer.start();
}

void ChannelControl::clicked()
{
    // A click while this channel's own click waits for its connection stops the wait.
    if (m_clickWaiting) {
        stopWaitingOpen();
        return;
    }
    stopRetries();
    openClose();
}

void ChannelControl::openUnattended()
{
    if (PortIsOpen || m_backgroundOpen)
        return; // opened by a click meanwhile, or already on its way
    m_unattended = true;
    openClose();
}

void ChannelControl::stopRetries()
{
    m_retryTimer.stop();
    m_unattended = false;
    if (std::exchange(m_backgroundOpen, false))
        m.port->setPortOpen(false);
    stopWaitingOpen();
}

void ChannelControl::stopWaitingOpen()
{
    if (!m_clickWaiting)
        return;
    m_openStopped = true;
    m.port->setPortOpen(false);
}

namespace {
// The pointer says "busy, but go on using the window" while a click waits.
class BusyCursor
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};
}

bool ChannelControl::openPort()
{
    if (const QString held = heldByPeer(); !held.isEmpty()) {
        reportOpenFailure(held);
        return false;
    }
    if (!m.port->beginOpen()) {
        reportOpenFailure(m.port->errorString());
        return false;
    }
    if (!m.port->opening())
        return true;
    m.statusLine->setText(kStatusPrefix + QStringLiteral("Connecting to %1\u2026").arg(m.port->connectingTo()));
    if (m_unattended) {
        // Nobody waits at the desk: the answer goes on in onOpenFinished().
        m_backgroundOpen = true;
        return false;
    }
    return waitForClickedOpen();
}

bool ChannelControl::waitForClickedOpen()
{
    // The click answers on return, as for a cable, with the window working meanwhile.
    QPointer<ChannelControl> self(this);
    m_clickWaiting = true;
    m_openStopped = false;
    bool open = false;
    {
        const BusyCursor busy;
        open = m.port->waitForOpen();
    }
    if (!self)
        return false;
    m_clickWaiting = false;
    const bool stopped = std::exchange(m_openStopped, false) || m.port->opening();
    if (m.port->opening())
        m.port->setPortOpen(false); // the program is ending
    m.statusLine->setText(kStatusPrefix);
    if (open)
        return true;
    if (!stopped)
        showFailure(m.port->errorString());
    return false;
}

void ChannelControl::onOpenFinished()
{
    if (!std::exchange(m_backgroundOpen, false))
        return;
    // From the event loop: the rest of the open enters the polling loop, which does
    // not return, and this runs inside the port's notification.
    QTimer::singleShot(0, this, [this] {
        if (PortIsOpen || !m_unattended)
            return; // clicked or stopped meanwhile
        if (!m.port->PortOpen()) {
            reportOpenFailure(m.port->errorString());
            return;
        }
        m.statusLine->setText(kStatusPrefix);
        markOpen();
        afterOpenClose();
    });
}

void ChannelControl::markOpen()
{
    m_unattended = false;
    m_link.StopPolling = false;
    m.onOffButton->setText(QStringLiteral("&OffCom"));
    PortIsOpen = true;
    m.connectionLabel->setText(QStringLiteral("OnCom:") + m.port->Settings());
    ShowBanner(PortMode);
    updatePortToolTip();
}

void ChannelControl::openClose()
{
    if (!PortIsOpen) {
        if (!openPort())
            return;
        markOpen();
    } else {
        if (!m.port->setPortOpen(false)) {
            showFailure(m.port->errorString());
            return;
        }
        m_link.StopPolling = true;
        m.onOffButton->setText(QStringLiteral("&OnCom"));
        PortIsOpen = false;
        m.statusLine->setText(kStatusPrefix);
        m.connectionLabel->setText(QStringLiteral("OffCom"));
        updatePortToolTip();
    }
    afterOpenClose();
}

void ChannelControl::afterOpenClose()
{
    if (!modeSelected(PortMode)) {
        showFailure(m_errorString);
        return;
    }
    if (m_pollLoop)
        m_pollLoop();
}

bool ChannelControl::modeSelected(qint16 index)
{
    QString line;
    int threshold = 0;
    if (index == 0) {
        line = QStringLiteral("Mode Event-driven");
        threshold = 1;
    } else if (index == 1) {
        line = QStringLiteral("Mode Polling");
        threshold = 0;
    } else {
        return true;
    }
    PortMode = index;
    if (m.port->PortOpen() && !m.port->setRThreshold(threshold)) {
        m_errorString = m.port->errorString();
        return false;
    }
    QString text = line + kCR;
    m.modeFilter->ShowData(*m.box, text);
    return true;
}

void ChannelControl::ShowBanner(qint16 mode)
{
    const QString portNumber = QString::number(m.port->CommPort());
    const QString settings = m.port->Settings();
    QString banner = QStringLiteral("Velmora: Communication custom control ( MSComm ) ") + kCR
        + (mode == 0 ? QStringLiteral("MODE : Event-driven communications")
                     : QStringLiteral("MODE : Polling communications"))
        + kCR + QStringLiteral("Com Port : ") + portNumber + kCR + QStringLiteral("Setting : ") + settings + kCR;
    m.box->setText(QString());
    m.dataFilter->ShowData(*m.box, banner);
}

CaptureLog::Chunk ChannelControl::receiveChunk()
{
    const QByteArray chunk = m.port->Input();
    m_bytesIn += chunk.size();
    QString text = CodePage::toUnicode(chunk);
    m.dataFilter->ShowData(*m.box, text);
    // The caller paints, once the chunk is on disk and the status line says so.
    const CaptureLog::Chunk fate = m.capture ? m.capture->capture(chunk) : CaptureLog::Chunk::Written;
    if (m.health)
        m.health->chunk(fate, chunk.size());
    return fate;
}

void ChannelControl::receiveWaiting()
{
    // What the port took in but no notification has handed out yet: a close would
    // discard it. A failed capture holds the chunk for the end's rescue, unsaid here.
    if (PortMode != 0 || !m.port->PortOpen())
        return;
    m.port->pullWaiting();
    if (m.port->InBufferCount() == 0)
        return;
    // A listener hands out one caller's chunk per read.
    while (m.port->InBufferCount() > 0)
        receiveChunk();
    m.box->paintPending();
}

void ChannelControl::onComm()
{
    m_link.EventText.clear();
    m_link.ErrorText.clear();
    const int code = m.port->CommEvent();
    if (code == MSComm::EvReceive) {
        m_link.EventText = m_receiveText;
        const CaptureLog::Chunk captured = receiveChunk();
        // Before the paint, so that one paint and one flush show both. The same text
        // as last time is ignored by the label.
        if (captured == CaptureLog::Chunk::Written)
            m.statusLine->setText(m_receiveStatus);
        m.box->paintPending();
        if (captured != CaptureLog::Chunk::Written && captured != CaptureLog::Chunk::ToFallback)
            reportCaptureFailure(m.capture->errorString());
        if (captured != CaptureLog::Chunk::Written)
            return;
    } else if (code == MSComm::ErDeviceRemoved) {
        m_link.ErrorText = m.port->removalText();
        // Tried again from now on, without waiting for anyone to answer the prompt.
        if (PortIsOpen)
            m.port->setReconnect(true);
    } else {
        const EventTexts::Entry entry = EventTexts::forCode(code);
        (entry.isError ? m_link.ErrorText : m_link.EventText) = entry.text;
    }

    if (!m_link.EventText.isEmpty()) {
        if (code != MSComm::EvReceive)
            m.statusLine->setText(kStatusPrefix + m_link.EventText);
        if (!m.statusTimer->isActive())
            m.statusTimer->start();
        // The device is back: its removal prompt has nothing left to ask.
        if (code == MSComm::EvDeviceReconnected && m_errorPromptCode == MSComm::ErDeviceRemoved)
            Prompts::answerErrorPrompt(m_errorPrompt, true);
        return;
    }
    if (!m_link.ErrorText.isEmpty()) {
        m.statusLine->setText(kStatusPrefix + m_link.ErrorText);
        // One prompt at a time: a line that keeps failing only updates the status line.
        if (m_errorPrompt)
            return;
        raiseErrorPrompt(code, m_link.ErrorText);
    }
}

void ChannelControl::raiseErrorPrompt(int code, const QString &errorText)
{
    beep();
    m_errorPromptCode = code;
    const bool ok = Prompts::askErrorPrompt(m.box->window(), errorText, &m_errorPrompt);
    m_errorPrompt = nullptr;
    m_errorPromptCode = 0;
    if (!ok) {
        m.port->setReconnect(false);
        m.port->setPortOpen(false);
        // The button still reads "&OffCom": say what it will do.
        m.statusLine->setText(kStatusPrefix + kClosedByCancel);
    }
    if (!m.statusTimer->isActive())
        m.statusTimer->start();
}

void ChannelControl::beep()
{
    if (m_lastBeep.isValid() && m_lastBeep.elapsed() < kBeepInterval)
        return;
    m_lastBeep.start();
    ++m_beeps;
    QApplication::beep();
}

void ChannelControl::reportCaptureFailure(const QString &description)
{
    // The chunk is kept by the capture and written later; whether that brings a box
    // is the capture's policy. Shown after the notification returns, so reception
    // (and capture) goes on while the box waits for the user.
    if (!m_captureFailureBox.opens(m.capture->faults(), m.capture->droppedChunks()))
        return;
    // Also on standard error, where a desk nobody watches keeps a record of it.
    std::fprintf(stderr, "tarvel: %s\n", qPrintable(m.capture->failureText(description)));
    std::fflush(stderr);
    QTimer::singleShot(0, this, [this, description] {
        // The losses as they stand when the box opens.
        showFailure(m.capture->failureText(description));
        if (m_captureFailureBox.closed())
            reportCaptureFailure(m.capture->errorString());
    });
}

void ChannelControl::statusTick(const QString &timeText)
{
    ClockLabel::showTime(m.clock, timeText);
    if (m_link.EventText == kReceive)
        m.statusLine->setText(kStatusPrefix);
}

void ChannelControl::keyPress(quint16 &code)
{
    if (!m.port->PortOpen())
        return;
    if (!m.port->Output(CodePage::fromUnicode(QString(QChar(code)))))
        m.statusLine->setText(kStatusPrefix + m.port->errorString());
    if (m_mod.EchoOn)
        return;
    m.box->setCursorPosition(m.box->length());
    code = 0;
}

void ChannelControl::pollRead(bool showEmpty)
{
    if (!m.port->PortOpen())
        return;
    const QByteArray chunk = m.port->Input();
    m_bytesIn += chunk.size();
    QString text = CodePage::toUnicode(chunk);
    if (text.isEmpty() && !showEmpty)
        return;
    m.dataFilter->ShowData(*m.box, text);
    m.box->paintPending();
}
