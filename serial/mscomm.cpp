#include "mscomm.h"

#include "devicefactory.h"
#include "portdevice.h"
#include "settingsstring.h"

#include <QEventLoop>
#include <QPointer>

#include <utility>

namespace {
const int kReconnectInterval = 1000; // milliseconds
const int kLowestPort = 1;
const int kHighestPort = 16;

LineSettings lineOf(const QString &validSettings)
{
    LineSettings s;
    SettingsString::parse(validSettings, &s, nullptr);
    return s;
}
}

QString MSComm::platformDevice(int portNumber)
{
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(portNumber);
#else
    return QStringLiteral("/dev/ttyS%1").arg(portNumber - 1);
#endif
}

MSComm::MSComm(QObject *parent)
    : QObject(parent)
{
    m_reconnectTimer.setInterval(kReconnectInterval);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MSComm::tryReconnect);
}

MSComm::~MSComm()
{
    // Nothing may reach this half-destroyed object from the device's own close.
    if (m_device) {
        disconnect(m_device.get(), nullptr, this, nullptr);
        m_device->close();
        // Destroyed by a receive handler, which may run inside the device's own
        // notification: the device goes once that has returned.
        if (m_receive.handling())
            m_device.release()->deleteLater();
    }
}

bool MSComm::fail(const QString &description)
{
    m_errorString = description;
    Q_EMIT errorOccurred(description);
    return false;
}

bool MSComm::setCommPort(int portNumber)
{
    if (PortOpen())
        return fail(QStringLiteral("The port number cannot be changed while the port is open"));
    if (portNumber < kLowestPort || portNumber > kHighestPort)
        return fail(QStringLiteral("Invalid port number %1: must be %2 to %3")
                        .arg(portNumber).arg(kLowestPort).arg(kHighestPort));
    if (portNumber != m_commPort) {
        // A different port: a connect under way is for the old one; the device that
        // went away is no longer ours to wait for, nor is what it sent before it went.
        if (m_opening)
            setPortOpen(false);
        m_deviceGone = false;
        m_reconnectTimer.stop();
        m_held.clear();
    }
    m_commPort = portNumber;
    Q_EMIT configurationChanged();
    return true;
}

bool MSComm::parseSettings(const QString &settings, int *speed, char *parity, int *dataBits,
                           QString *stopBits, QString *why)
{
    LineSettings s;
    if (!SettingsString::parse(settings, &s, why))
        return false;
    if (speed)
        *speed = s.speed;
    if (parity)
        *parity = s.parity;
    if (dataBits)
        *dataBits = s.dataBits;
    if (stopBits)
        *stopBits = s.stopBits;
    return true;
}

bool MSComm::setSettings(const QString &settings)
{
    LineSettings wanted;
    QString why;
    if (!SettingsString::parse(settings, &wanted, &why))
        return fail(why);
    if (PortOpen() && !applyLineSettings(wanted, m_handshaking, &why)) {
        QString ignored;
        applyLineSettings(lineOf(m_settings), m_handshaking, &ignored);
        return fail(QStringLiteral("Cannot apply settings %1 to %2: %3").arg(settings, m_openPath, why));
    }
    m_settings = SettingsString::canonical(settings);
    Q_EMIT configurationChanged();
    return true;
}

bool MSComm::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        return fail(QStringLiteral("Invalid handshaking mode %1: must be 0 (none), 1 (Xon/Xoff), 2 (RTS) or 3 (Xon/RTS)")
                        .arg(mode));
    if (PortOpen()) {
        const LineSettings s = lineOf(m_settings);
        QString why;
        if (!applyLineSettings(s, mode, &why)) {
            QString ignored;
            applyLineSettings(s, m_handshaking, &ignored);
            return fail(QStringLiteral("Cannot set handshaking on %1: %2").arg(m_openPath, why));
        }
    }
    m_handshaking = mode;
    return true;
}

bool MSComm::applyLineSettings(const LineSettings &s, int handshaking, QString *why)
{
    return m_device->applyLine(s, handshaking, why);
}

PortDevice::Opening MSComm::openDevice(const QString &path, QString *why)
{
    // A fresh device for every open: the name may now mean another transport. The
    // old one may be the sender of the notification being handled.
    if (m_device) {
        disconnect(m_device.get(), nullptr, this, nullptr);
        m_device->close();
        m_device.release()->deleteLater();
    }
    m_device = DeviceFactory::create(path, m_lineSourceFactory, m_listenerIdleLimit);
    connect(m_device.get(), &PortDevice::readyRead, this, &MSComm::onReadyRead);
    connect(m_device.get(), &PortDevice::bytesWritten, this, &MSComm::onBytesWritten);
    connect(m_device.get(), &PortDevice::gone, this, &MSComm::onHangUp);
    connect(m_device.get(), &PortDevice::lineEvent, this, &MSComm::onLineEvent);
    connect(m_device.get(), &PortDevice::opened, this, &MSComm::onDeviceOpened);
    connect(m_device.get(), &PortDevice::openFailed, this, &MSComm::onDeviceOpenFailed);
    connect(m_device.get(), &PortDevice::callersChanged, this, &MSComm::callersChanged);
    const PortDevice::Busy busy(*m_device);
    const PortDevice::Opening result = m_device->open(lineOf(m_settings), m_handshaking, why);
    if (result == PortDevice::Opening::Done)
        m_openPath = path;
    return result;
}

void MSComm::setLineSourceFactory(LineSourceFactory factory)
{
    m_lineSourceFactory = std::move(factory);
}

void MSComm::closeDevice(Unread unread)
{
    if (unread == Unread::Discard)
        m_held.clear();
    if (!m_device)
        return;
    const PortDevice::Busy busy(*m_device);
    // A device that went away keeps what it sent for Input; a close asked for
    // discards it, so nothing of this session turns up after the next open.
    if (unread == Unread::Keep && m_device->isOpen())
        m_held += m_device->readAll();
    // Also when not open: a connect or a reconnect attempt may be under way.
    m_device->close();
    m_eofScanned = 0;
}

bool MSComm::PortOpen() const
{
    return m_device && m_device->isOpen();
}

bool MSComm::setPortOpen(bool open)
{
    if (!open) {
        m_reconnect = false;
        m_reconnectTimer.stop();
        m_deviceGone = false;
        closeDevice(Unread::Discard);
        if (std::exchange(m_opening, false)) {
            m_errorString = QStringLiteral("Connecting to %1 was stopped").arg(m_openingPath);
            Q_EMIT openFinished();
        }
        return true;
    }
    if (!beginOpen())
        return false;
    return waitForOpen();
}

bool MSComm::beginOpen()
{
    if (PortOpen() || m_opening)
        return true;
    QString why;
    const QString path = devicePath();
    switch (openDevice(path, &why)) {
    case PortDevice::Opening::Failed:
        return fail(why);
    case PortDevice::Opening::Pending:
        m_opening = true;
        m_openingPath = path;
        return true;
    case PortDevice::Opening::Done:
        break;
    }
    opened();
    return true;
}

bool MSComm::waitForOpen()
{
    if (m_opening) {
        QEventLoop loop;
        connect(this, &MSComm::openFinished, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        QPointer<MSComm> self(this);
        loop.exec();
        // Also ended when the whole program is told to quit.
        if (!self)
            return false;
    }
    return PortOpen();
}

QString MSComm::connectingTo() const
{
    return m_opening && m_device ? m_device->endpoint() : QString();
}

PortDevice::Callers MSComm::callers() const
{
    return m_device ? m_device->callers() : PortDevice::Callers();
}

void MSComm::opened()
{
    m_deviceGone = false;
    m_reconnectTimer.stop();
    m_eofScanned = 0;
    if (m_rThreshold > 0 && bytesWaiting() >= m_rThreshold)
        scheduleReceive();
}

void MSComm::onDeviceOpened()
{
    if (m_opening) {
        m_opening = false;
        m_openPath = m_openingPath;
        opened();
        Q_EMIT openFinished();
        return;
    }
    if (m_deviceGone && m_reconnect) {
        reconnected();
        return;
    }
    // Nobody waits for it any more.
    m_device->close();
}

void MSComm::onDeviceOpenFailed(const QString &why)
{
    if (!std::exchange(m_opening, false))
        return;
    fail(why);
    Q_EMIT openFinished();
}

void MSComm::setReconnect(bool enabled)
{
    m_reconnect = enabled;
    if (enabled && m_deviceGone) {
        m_reconnectTimer.start();
    } else if (!enabled) {
        m_reconnectTimer.stop();
        // An attempt under way is nobody's now.
        if (m_deviceGone && m_device)
            m_device->close();
    }
}

bool MSComm::reconnectEnabled() const
{
    return m_reconnect;
}

void MSComm::tryReconnect()
{
    if (!m_deviceGone || !m_reconnect || !m_device || PortOpen()) {
        m_reconnectTimer.stop();
        return;
    }
    bool back = false;
    {
        const PortDevice::Busy busy(*m_device);
        back = m_device->reopen(lineOf(m_settings), m_handshaking);
    }
    // Still gone: the next tick tries again, unless the device says opened() first.
    if (back)
        reconnected();
}

void MSComm::reconnected()
{
    m_eofScanned = 0;
    m_deviceGone = false;
    m_reconnectTimer.stop();
    QPointer<MSComm> self(this);
    emitEvent(EvDeviceReconnected);
    if (self && m_rThreshold > 0 && bytesWaiting() >= m_rThreshold)
        scheduleReceive();
}

bool MSComm::setRThreshold(int threshold)
{
    if (threshold < 0)
        return fail(QStringLiteral("Invalid receive threshold %1: must be 0 or more").arg(threshold));
    m_rThreshold = threshold;
    if (threshold > 0 && bytesWaiting() >= threshold)
        scheduleReceive();
    return true;
}

qint64 MSComm::bytesWaiting() const
{
    return m_held.size() + (PortOpen() ? m_device->bytesAvailable() : 0);
}

void MSComm::pullWaiting()
{
    if (!PortOpen())
        return;
    const PortDevice::Busy busy(*m_device);
    m_device->pullWaiting();
}

QByteArray MSComm::Input()
{
    QByteArray bytes = std::move(m_held);
    m_held.clear();
    if (PortOpen()) {
        const PortDevice::Busy busy(*m_device);
        bytes += m_device->readAll();
    }
    m_eofScanned = 0;
    m_handedOut += bytes.size();
    return bytes;
}

bool MSComm::Output(const QByteArray &bytes)
{
    if (!PortOpen()) {
        if (m_deviceGone)
            return fail(QStringLiteral("Cannot send: Device Removed: ") + m_openPath);
        return fail(QStringLiteral("Cannot send: the port is not open"));
    }
    if (bytes.isEmpty())
        return true;
    QString why;
    if (!m_device->write(bytes, &why))
        return fail(QStringLiteral("Cannot send to %1: %2").arg(m_openPath, why));
    return true;
}

void MSComm::setDeviceResolver(DeviceResolver resolver)
{
    m_resolver = std::move(resolver);
}

QString MSComm::devicePath() const
{
    return m_resolver ? m_resolver(m_commPort) : platformDevice(m_commPort);
}

void MSComm::raiseEvent(int code)
{
    emitEvent(code);
}

void MSComm::emitEvent(int code)
{
    m_commEvent = code;
    Q_EMIT OnComm();
}

bool MSComm::eofArrived()
{
    const QByteArray waiting = m_device->peek(m_device->bytesAvailable());
    const bool found = waiting.indexOf(char(0x1A), m_eofScanned) >= 0;
    m_eofScanned = waiting.size();
    return found;
}

void MSComm::onReadyRead()
{
    const bool eof = m_eofEnable && eofArrived();
    if (m_rThreshold > 0 && bytesWaiting() >= m_rThreshold) {
        // Straight from the device's notification, saving a pass of the event loop;
        // from inside a call on the device (its close, a read) it waits for the loop.
        if (m_device->busy()) {
            scheduleReceive();
        } else {
            QPointer<MSComm> self(this);
            deliverReceive();
            if (!self)
                return;
        }
    }
    // The data first, then its end-of-file mark, also when the data waits for a
    // handler in progress to return.
    if (eof && m_receive.handling())
        m_receive.defer(ReceiveGate::Deferred::EndOfFile);
    else if (eof)
        postEOF();
}

void MSComm::scheduleReceive()
{
    if (m_rThreshold < 1)
        return;
    if (m_receive.handling()) {
        // The handler may be inside a nested event loop: never notify inside it.
        m_receive.defer(ReceiveGate::Deferred::Receive);
        return;
    }
    if (!m_receive.claimPost())
        return;
    QMetaObject::invokeMethod(this, [this] {
        m_receive.postArrived();
        deliverReceive();
    }, Qt::QueuedConnection);
}

void MSComm::deliverReceive()
{
    if (m_receive.handling()) {
        // Reached inside a nested loop of the handler: notify once it has returned.
        m_receive.defer(ReceiveGate::Deferred::Receive);
        return;
    }
    const qint64 waiting = bytesWaiting();
    if (m_rThreshold < 1 || waiting < m_rThreshold)
        return;
    const qint64 handedOut = m_handedOut;
    QPointer<MSComm> self(this);
    m_receive.enter();
    emitEvent(EvReceive);
    if (!self)
        return;
    m_receive.leave();
    const bool again = m_receive.take(ReceiveGate::Deferred::Receive);
    if (m_receive.take(ReceiveGate::Deferred::Removal)) {
        QMetaObject::invokeMethod(this, &MSComm::deliverRemoval, Qt::QueuedConnection);
        return;
    }
    // A serial port does not signal again while the handler of its own notification
    // runs (a prompt in it), though it reads on: what came meanwhile is noticed here.
    const qint64 now = bytesWaiting();
    const bool cameMeanwhile = now + (m_handedOut - handedOut) > waiting;
    bool eof = m_receive.take(ReceiveGate::Deferred::EndOfFile);
    if (cameMeanwhile && m_eofEnable && PortOpen() && eofArrived())
        eof = true;
    if ((again || cameMeanwhile) && m_rThreshold > 0 && now >= m_rThreshold)
        scheduleReceive();
    if (eof)
        postEOF();
}

void MSComm::postEOF()
{
    QMetaObject::invokeMethod(this, [this] { emitEvent(EvEOF); }, Qt::QueuedConnection);
}

void MSComm::onBytesWritten()
{
    if (m_device->bytesToWrite() > 0 || m_sendPosted)
        return;
    m_sendPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_sendPosted = false;
        emitEvent(EvSend);
    }, Qt::QueuedConnection);
}

void MSComm::onHangUp()
{
    if (!PortOpen())
        return;
    const QString reason = m_device->goneReason();
    closeDevice(Unread::Keep);
    m_deviceGone = true;
    m_removalText = QStringLiteral("Device Removed: ") + m_openPath;
    if (!reason.isEmpty())
        m_removalText += QStringLiteral(": ") + reason;
    m_errorString = m_removalText;
    deliverRemoval();
}

void MSComm::deliverRemoval()
{
    if (m_receive.handling()) {
        // Reported once the receive handler in progress has returned.
        m_receive.defer(ReceiveGate::Deferred::Removal);
        return;
    }
    if (!m_deviceGone)
        return; // closed or reopened meanwhile
    QPointer<MSComm> self(this);
    // What arrived before the hang-up reaches the handler before the error does.
    if (m_rThreshold > 0 && !m_held.isEmpty()) {
        deliverReceive();
        if (!self)
            return;
    }
    if (m_receive.take(ReceiveGate::Deferred::EndOfFile))
        postEOF();
    // Retries run from now, whatever the handler does with the news: it may sit in
    // a prompt for hours, and the device may come back meanwhile.
    if (m_reconnect)
        m_reconnectTimer.start();
    Q_EMIT errorOccurred(m_removalText);
    if (!self || !m_deviceGone)
        return;
    emitEvent(ErDeviceRemoved);
}

void MSComm::onLineEvent(int code)
{
    // The monitor's timer does not fire again while a handler sits in a modal prompt
    // for one of its codes, so a noisy line cannot stack prompts: what changed
    // meanwhile comes once each at the next reading after the prompt.
    emitEvent(code);
}
