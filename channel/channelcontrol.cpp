#include "channelcontrol.h"

#include "channelviewer.h"
#include "appendfilter.h"
#include "clocklabel.h"
#include "codepage.h"
#include "consoletext.h"
#include "deviceaddress.h"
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
constexpr QLatin1StringView kClosedByCancel("Port closed: the next click on OffCom resets the channel");
const QChar kCR = QChar(13);
constexpr int kBeepIntervalMs = 1000; // at least, between two beeps
}

ChannelControl::ChannelControl(const ChannelMembers &members, LinkState &link, ModTarvel &mod, QObject *parent)
    : QObject(parent)
    , m(members)
    , m_engine(*members.port, link, members.capture, members.health)
    , m_link(link)
    , m_mod(mod)
    , m_receiveStatus(kStatusPrefix + LinkState::kReceive)
    , m_decode(&CodePage::toUnicode)
{
    connect(&m_engine, &ChannelEngine::received, this, &ChannelControl::onReceived);
    connect(&m_engine, &ChannelEngine::portEvent, this, &ChannelControl::onPortEvent);
    connect(&m_engine, &ChannelEngine::statusChanged, this, &ChannelControl::showStatus);
    connect(&m_engine, &ChannelEngine::waitingChanged, this, &ChannelControl::setBusy);
    connect(&m_engine, &ChannelEngine::openedUnattended, this, &ChannelControl::showOpen);
    connect(&m_engine, &ChannelEngine::callersChanged, this, &ChannelControl::updatePortToolTip);
    m.box->setKeyPressHook([this](quint16 &code) { keyPress(code); });
    m.box->setLineOpen([this] { return viewing() ? m_viewer->portOpen() : m.port->PortOpen(); });
    connect(m.port, &MSComm::configurationChanged, this, &ChannelControl::updatePortToolTip);
    updatePortToolTip();
}

ChannelControl::~ChannelControl()
{
    setBusy(false);
}

void ChannelControl::setViewer(ViewerClient *client)
{
    m_viewer = client ? std::make_unique<ChannelViewer>(*this, *client) : nullptr;
}

bool ChannelControl::viewing() const
{
    return m_viewer && m_viewer->active();
}

void ChannelControl::setPeer(const ChannelControl *peer)
{
    m_engine.setPeer(peer ? &peer->m_engine : nullptr, peer ? peer->m.frame->title() : QString());
}

void ChannelControl::updatePortToolTip()
{
    // The service's port is said by the viewer, from what the service says.
    if (viewing())
        return;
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

void ChannelControl::showStatus(const QString &words)
{
    m.statusLine->setText(kStatusPrefix + words);
}

void ChannelControl::showFailure(const QString &description)
{
    Prompts::showFailure(m.box->window(), description);
}

void ChannelControl::setBusy(bool busy)
{
    // The pointer says "busy, but go on using the window" while a click waits.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::BusyCursor);
    else
        QApplication::restoreOverrideCursor();
}

void ChannelControl::clicked()
{
    if (viewing()) {
        m_viewer->clicked();
        return;
    }
    // A click while this channel's own click waits for its connection stops the wait.
    if (m_engine.clickWaiting()) {
        m_engine.stopWaitingOpen();
        return;
    }
    m_engine.stopRetries();
    openClose();
}

void ChannelControl::openClose()
{
    if (!PortIsOpen) {
        const ChannelEngine::OpenResult result = m_engine.openByClick();
        if (result == ChannelEngine::OpenResult::Failed)
            showFailure(m_engine.errorString());
        if (result != ChannelEngine::OpenResult::Open)
            return;
        showOpen();
        return;
    }
    if (!m_engine.close()) {
        showFailure(m_engine.errorString());
        return;
    }
    m.onOffButton->setText(QStringLiteral("&OnCom"));
    m.statusLine->setText(kStatusPrefix);
    m.connectionLabel->setText(QStringLiteral("OffCom"));
    updatePortToolTip();
    afterOpenClose();
}

void ChannelControl::showOpen()
{
    m.onOffButton->setText(QStringLiteral("&OffCom"));
    m.connectionLabel->setText(QStringLiteral("OnCom:") + m.port->Settings());
    ShowBanner(PortMode);
    updatePortToolTip();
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
    // Beside the service the channel stays event-driven, and the engine's port is not this channel's.
    if ((index != 0 && index != 1) || viewing())
        return true;
    if (!m_engine.setMode(index)) {
        m_errorString = m_engine.errorString();
        return false;
    }
    QString text = (index == 0 ? QStringLiteral("Mode Event-driven") : QStringLiteral("Mode Polling")) + kCR;
    m.modeFilter->ShowData(*m.box, text);
    return true;
}

void ChannelControl::ShowBanner(qint16 mode)
{
    showBanner(mode, m.port->CommPort(), m.port->Settings());
}

void ChannelControl::showBanner(qint16 mode, int portNumber, const QString &settings)
{
    QString banner = QStringLiteral("Velmora: Communication custom control ( MSComm ) ") + kCR
        + (mode == 0 ? QStringLiteral("MODE : Event-driven communications")
                     : QStringLiteral("MODE : Polling communications"))
        + kCR + QStringLiteral("Com Port : ") + QString::number(portNumber) + kCR + QStringLiteral("Setting : ") + settings + kCR;
    m.box->setText(QString());
    m.dataFilter->ShowData(*m.box, banner);
}

void ChannelControl::showChunk(const QByteArray &chunk)
{
    QString text = m_decode(chunk);
    m.dataFilter->ShowData(*m.box, text);
}

void ChannelControl::onReceived(const QByteArray &chunk, CaptureLog::Chunk fate)
{
    showChunk(chunk);
    // Before the paint, so that one paint and one flush show both. The same text as last
    // time is ignored by the label.
    if (fate == CaptureLog::Chunk::Written)
        m.statusLine->setText(m_receiveStatus);
    m.box->paintPending();
    if (fate != CaptureLog::Chunk::Written && fate != CaptureLog::Chunk::ToFallback)
        reportCaptureFailure(m.capture->errorString());
    if (fate == CaptureLog::Chunk::Written && !m.statusTimer->isActive())
        m.statusTimer->start();
}

void ChannelControl::receiveWaiting()
{
    const QList<QByteArray> chunks = m_engine.receiveWaiting();
    if (chunks.isEmpty())
        return;
    for (const QByteArray &chunk : chunks)
        showChunk(chunk);
    m.box->paintPending();
}

void ChannelControl::onPortEvent(int code)
{
    if (!m_link.EventText.isEmpty()) {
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
        m_engine.closeByCancel();
        // The button still reads "&OffCom": say what it will do.
        m.statusLine->setText(kStatusPrefix + kClosedByCancel);
    }
    if (!m.statusTimer->isActive())
        m.statusTimer->start();
}

void ChannelControl::beep()
{
    if (m_lastBeep.isValid() && m_lastBeep.elapsed() < kBeepIntervalMs)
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
    ConsoleText::say(stderr, m.capture->failureText(description));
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
    if (m_link.EventText == LinkState::kReceive || (viewing() && m.statusLine->text() == m_receiveStatus))
        m.statusLine->setText(kStatusPrefix);
}

void ChannelControl::keyPress(quint16 &code)
{
    if (viewing()) {
        m_viewer->keyPress(code);
        return;
    }
    if (!m.port->PortOpen())
        return;
    if (!m_engine.transmit(CodePage::fromUnicode(QString(QChar(code)))))
        m.statusLine->setText(kStatusPrefix + m_engine.errorString());
    if (m_mod.EchoOn)
        return;
    m.box->setCursorPosition(m.box->length());
    code = 0;
}

void ChannelControl::pollRead(bool showEmpty)
{
    const std::optional<QByteArray> chunk = m_engine.pollInput();
    if (!chunk || (chunk->isEmpty() && !showEmpty))
        return;
    showChunk(*chunk);
    m.box->paintPending();
}
