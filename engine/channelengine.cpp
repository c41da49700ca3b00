#include "channelengine.h"

#include "capturehealth.h"
#include "deviceholder.h"
#include "eventtext.h"
#include "linkstate.h"
#include "mscomm.h"

#include <QPointer>

namespace {
constexpr int kRetryIntervalMs = 2000; // between unattended opens
}

ChannelEngine::ChannelEngine(MSComm &port, LinkState &link, CaptureLog *capture, CaptureHealth *health,
                             QObject *parent)
    : QObject(parent)
    , m_receiveText(LinkState::kReceive)
    , m_port(port)
    , m_link(link)
    , m_capture(capture)
    , m_health(health)
{
    connect(&m_port, &MSComm::OnComm, this, &ChannelEngine::onComm);
    connect(&m_port, &MSComm::openFinished, this, &ChannelEngine::onOpenFinished);
    connect(&m_port, &MSComm::callersChanged, this, &ChannelEngine::onCallersChanged);
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(kRetryIntervalMs);
    connect(&m_retryTimer, &QTimer::timeout, this, &ChannelEngine::openUnattended);
}

void ChannelEngine::setPeer(const ChannelEngine *peer, const QString &peerName)
{
    m_peer = peer;
    m_peerName = peerName;
}

QString ChannelEngine::heldByPeer() const
{
    if (!m_peer)
        return {};
    return DeviceHolder::heldBy(m_port.CommPort(), m_port.devicePath(), m_peer->m_port, m_peerName);
}

bool ChannelEngine::beginOpen()
{
    if (const QString held = heldByPeer(); !held.isEmpty()) {
        m_errorString = held;
        return false;
    }
    m_heldOutside = false;
    if (const QString owner = m_outsideOwner ? m_outsideOwner() : QString(); !owner.isEmpty()) {
        m_errorString = owner;
        m_heldOutside = true;
        return false;
    }
    if (!m_port.beginOpen()) {
        m_errorString = m_port.errorString();
        return false;
    }
    if (m_port.opening())
        Q_EMIT statusChanged(QStringLiteral("Connecting to %1\u2026").arg(m_port.connectingTo()));
    return true;
}

void ChannelEngine::markOpen()
{
    m_attempt.clear();
    m_link.StopPolling = false;
    PortIsOpen = true;
}

ChannelEngine::OpenResult ChannelEngine::openByClick()
{
    if (!beginOpen())
        return OpenResult::Failed;
    if (m_port.opening()) {
        if (const OpenResult result = waitForClickedOpen(); result != OpenResult::Open)
            return result;
    }
    markOpen();
    return OpenResult::Open;
}

ChannelEngine::OpenResult ChannelEngine::waitForClickedOpen()
{
    // The click answers on return, as for a cable, with the event loop working meanwhile.
    QPointer<ChannelEngine> self(this);
    m_attempt.set(OpenAttempt::State::ClickWaiting);
    Q_EMIT waitingChanged(true);
    const bool open = m_port.waitForOpen();
    if (!self)
        return OpenResult::Stopped;
    Q_EMIT waitingChanged(false);
    const bool stopped = m_attempt.stopped() || m_port.opening();
    m_attempt.clear();
    if (m_port.opening())
        m_port.setPortOpen(false); // the program is ending
    Q_EMIT statusChanged({});
    if (open)
        return OpenResult::Open;
    if (stopped)
        return OpenResult::Stopped;
    m_errorString = m_port.errorString();
    return OpenResult::Failed;
}

void ChannelEngine::openUnattended()
{
    if (PortIsOpen || m_attempt.connectingInBackground() || m_attempt.clickWaiting())
        return; // opened by a click meanwhile, or already on its way
    m_attempt.set(OpenAttempt::State::Unattended);
    if (!beginOpen()) {
        if (!m_heldOutside) {
            failUnattended(m_errorString);
            return;
        }
        // The port is in other hands for good: said, and not taken over when they let go.
        m_attempt.clear();
        Q_EMIT statusChanged(m_errorString);
        return;
    }
    if (m_port.opening()) {
        // Nobody waits at the desk: the answer goes on in onOpenFinished().
        m_attempt.set(OpenAttempt::State::UnattendedConnecting);
        return;
    }
    markOpen();
    Q_EMIT openedUnattended();
}

void ChannelEngine::failUnattended(const QString &description)
{
    // Nobody may be there to answer a box: said on the status line, and tried again.
    m_errorString = description;
    Q_EMIT statusChanged(description);
    m_retryTimer.start();
}

void ChannelEngine::onOpenFinished()
{
    if (!m_attempt.connectingInBackground())
        return;
    m_attempt.set(OpenAttempt::State::Unattended);
    // From the event loop: what follows an open may enter a loop that does not return,
    // and this runs inside the port's notification.
    QTimer::singleShot(0, this, [this] {
        if (PortIsOpen || !m_attempt.unattended())
            return; // clicked or stopped meanwhile
        if (!m_port.PortOpen()) {
            failUnattended(m_port.errorString());
            return;
        }
        Q_EMIT statusChanged({});
        markOpen();
        Q_EMIT openedUnattended();
    });
}

bool ChannelEngine::close()
{
    if (!m_port.setPortOpen(false)) {
        m_errorString = m_port.errorString();
        return false;
    }
    m_link.StopPolling = true;
    PortIsOpen = false;
    return true;
}

void ChannelEngine::stopRetries()
{
    m_retryTimer.stop();
    if (m_attempt.connectingInBackground())
        m_port.setPortOpen(false);
    if (m_attempt.unattended())
        m_attempt.clear();
    stopWaitingOpen();
}

void ChannelEngine::stopWaitingOpen()
{
    if (!m_attempt.clickWaiting())
        return;
    m_attempt.set(OpenAttempt::State::ClickStopped);
    m_port.setPortOpen(false);
}

bool ChannelEngine::setMode(qint16 index)
{
    if (index != 0 && index != 1)
        return true;
    PortMode = index;
    const int threshold = index == 0 ? 1 : 0;
    if (m_port.PortOpen() && !m_port.setRThreshold(threshold)) {
        m_errorString = m_port.errorString();
        return false;
    }
    return true;
}

CaptureLog::Chunk ChannelEngine::captureChunk(const QByteArray &chunk)
{
    m_bytesIn += chunk.size();
    const CaptureLog::Chunk fate = m_capture ? m_capture->capture(chunk) : CaptureLog::Chunk::Written;
    if (m_health)
        m_health->chunk(fate, chunk.size());
    return fate;
}

void ChannelEngine::onComm()
{
    m_link.EventText.clear();
    m_link.ErrorText.clear();
    const int code = m_port.CommEvent();
    if (code == MSComm::EvReceive) {
        m_link.EventText = m_receiveText;
        const QByteArray chunk = m_port.Input();
        const CaptureLog::Chunk fate = captureChunk(chunk);
        Q_EMIT received(chunk, fate);
        return;
    }
    if (code == MSComm::ErDeviceRemoved) {
        m_link.ErrorText = m_port.removalText();
        // Tried again from now on, without waiting for anyone to answer a prompt.
        if (PortIsOpen)
            m_port.setReconnect(true);
    } else {
        const EventTexts::Entry entry = EventTexts::forCode(code);
        (entry.isError ? m_link.ErrorText : m_link.EventText) = entry.text;
    }
    Q_EMIT portEvent(code);
}

QList<QByteArray> ChannelEngine::receiveWaiting()
{
    // What the port took in but no notification has handed out yet: a close would discard it.
    if (PortMode != 0 || !m_port.PortOpen())
        return {};
    m_port.pullWaiting();
    // A listener hands out one caller's chunk per read.
    QList<QByteArray> chunks;
    while (m_port.InBufferCount() > 0) {
        chunks.append(m_port.Input());
        captureChunk(chunks.constLast());
    }
    return chunks;
}

std::optional<QByteArray> ChannelEngine::pollInput()
{
    if (!m_port.PortOpen())
        return std::nullopt;
    const QByteArray chunk = m_port.Input();
    m_bytesIn += chunk.size();
    return chunk;
}

bool ChannelEngine::transmit(const QByteArray &bytes)
{
    if (m_port.Output(bytes))
        return true;
    m_errorString = m_port.errorString();
    return false;
}

void ChannelEngine::closeByCancel()
{
    m_port.setReconnect(false);
    m_port.setPortOpen(false);
}

void ChannelEngine::onCallersChanged()
{
    const PortDevice::Callers callers = m_port.callers();
    const bool newRefusal = callers.refused > m_refusedSaid;
    m_refusedSaid = callers.refused; // a new open counts afresh
    Q_EMIT callersChanged();
    if (!newRefusal)
        return;
    // A refused caller may be the phone system itself, so say it, and how full the house is.
    Q_EMIT statusChanged(QStringLiteral("Refused %1 (%2 refused); connected: %3")
                             .arg(callers.lastRefused, QString::number(callers.refused), callers.connectedText()));
}
