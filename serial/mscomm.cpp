#include "mscomm.h"

#include "linemonitor.h"
#include "settingsstring.h"
#include "ttydevice.h"

#include <QPointer>
#include <QSerialPort>

namespace {
const int kReconnectInterval = 1000; // milliseconds
const int kLowestPort = 1;
const int kHighestPort = 16;

QSerialPort::Parity toParity(char letter)
{
    switch (letter) {
    case 'e': return QSerialPort::EvenParity;
    case 'o': return QSerialPort::OddParity;
    case 'm': return QSerialPort::MarkParity;
    case 's': return QSerialPort::SpaceParity;
    default: return QSerialPort::NoParity;
    }
}

QSerialPort::FlowControl toFlow(int handshaking)
{
    // QSerialPort has no mode for both kinds at once; Xon/RTS uses hardware flow and,
    // on Unix, adds Xon/Xoff through termios afterwards.
    switch (handshaking) {
    case 1: return QSerialPort::SoftwareControl;
    case 2:
    case 3: return QSerialPort::HardwareControl;
    default: return QSerialPort::NoFlowControl;
    }
}

// What a real line cannot do here; empty when it can.
QString unsupportedOnLine(const LineSettings &s)
{
    if (s.dataBits == 4)
        return QStringLiteral("4 data bits are not supported on this platform");
#ifndef Q_OS_WIN
    if (s.stopBits == QLatin1String("1.5"))
        return QStringLiteral("1.5 stop bits are not supported on this platform");
#endif
    return {};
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
    , m_port(std::make_unique<QSerialPort>())
    , m_monitor(std::make_unique<LineMonitor>())
{
    connect(m_monitor.get(), &LineMonitor::lineEvent, this, &MSComm::onLineEvent);
    connect(m_port.get(), &QSerialPort::readyRead, this, &MSComm::onReadyRead);
    connect(m_port.get(), &QSerialPort::bytesWritten, this, &MSComm::onBytesWritten);
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onPortError(int(error)); });
    m_reconnectTimer.setInterval(kReconnectInterval);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &MSComm::tryReconnect);
}

MSComm::~MSComm()
{
    // Nothing may reach this half-destroyed object from the port's own close.
    disconnect(m_port.get(), nullptr, this, nullptr);
    m_monitor->stop();
    m_port->close();
}

bool MSComm::fail(const QString &description)
{
    m_errorString = description;
    Q_EMIT errorOccurred(description);
    return false;
}

void MSComm::clearError()
{
    m_errorString.clear();
}

bool MSComm::setCommPort(int portNumber)
{
    if (PortOpen())
        return fail(QStringLiteral("The port number cannot be changed while the port is open"));
    if (portNumber < kLowestPort || portNumber > kHighestPort)
        return fail(QStringLiteral("Invalid port number %1: must be %2 to %3")
                        .arg(portNumber).arg(kLowestPort).arg(kHighestPort));
    if (portNumber != m_commPort) {
        // A different port: the device that went away is no longer ours to wait for,
        // nor is what it sent before it went.
        m_deviceGone = false;
        m_reconnectTimer.stop();
        m_held.clear();
    }
    m_commPort = portNumber;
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
        LineSettings old;
        SettingsString::parse(m_settings, &old, nullptr);
        QString ignored;
        applyLineSettings(old, m_handshaking, &ignored);
        return fail(QStringLiteral("Cannot apply settings %1 to %2: %3").arg(settings, m_openPath, why));
    }
    m_settings = SettingsString::canonical(settings);
    return true;
}

bool MSComm::setHandshaking(int mode)
{
    if (mode < 0 || mode > 3)
        return fail(QStringLiteral("Invalid handshaking mode %1: must be 0 (none), 1 (Xon/Xoff), 2 (RTS) or 3 (Xon/RTS)")
                        .arg(mode));
    if (PortOpen()) {
        LineSettings s;
        SettingsString::parse(m_settings, &s, nullptr);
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
    // While closed the setters only record values for open(), which checks the line.
    if (!m_isPty && m_port->isOpen()) {
        const QString unsupported = unsupportedOnLine(s);
        if (!unsupported.isEmpty()) {
            *why = unsupported;
            return false;
        }
    }
    // A pseudo-terminal keeps 8 data bits and no parity whatever it is told, and
    // QSerialPort reports the difference as a failure: tell it what the pty keeps.
    // Unix has no 1.5 stop bits; a pty takes it as one.
    const auto dataBits = m_isPty || s.dataBits == 4 ? QSerialPort::Data8 : QSerialPort::DataBits(s.dataBits);
    const auto parity = m_isPty ? QSerialPort::NoParity : toParity(s.parity);
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
    if (s.stopBits == QLatin1String("2"))
        stopBits = QSerialPort::TwoStop;
#ifdef Q_OS_WIN
    else if (s.stopBits == QLatin1String("1.5"))
        stopBits = QSerialPort::OneAndHalfStop;
#endif

    const bool ok = m_port->setBaudRate(s.speed) && m_port->setDataBits(dataBits) && m_port->setParity(parity)
        && m_port->setStopBits(stopBits) && m_port->setFlowControl(toFlow(handshaking));
    if (!ok) {
        *why = m_port->errorString();
        m_port->clearError();
        return false;
    }
#ifdef Q_OS_UNIX
    // QSerialPort rewrites termios on every setter, so this goes on after them.
    if (handshaking == 3 && m_port->isOpen() && !TtyDevice::addSoftwareFlow(m_port->handle())) {
        *why = QStringLiteral("cannot add Xon/Xoff to RTS handshaking");
        return false;
    }
#endif
    return true;
}

bool MSComm::openDevice(const QString &path, QString *why)
{
    LineSettings s;
    SettingsString::parse(m_settings, &s, nullptr);
    m_isPty = TtyDevice::isPseudoTerminal(path);
    m_port->setPortName(path);
    m_port->clearError();
    QString ignored;
    applyLineSettings(s, m_handshaking, &ignored);
    if (!m_port->open(QIODevice::ReadWrite)) {
        *why = m_port->errorString();
        m_port->clearError();
        return false;
    }
    // Checked after open so that a missing device says so first.
    const QString unsupported = m_isPty ? QString() : unsupportedOnLine(s);
    if (!unsupported.isEmpty()) {
        m_port->close();
        *why = unsupported;
        return false;
    }
#ifdef Q_OS_UNIX
    if (m_handshaking == 3 && !TtyDevice::addSoftwareFlow(m_port->handle())) {
        m_port->close();
        *why = QStringLiteral("cannot add Xon/Xoff to RTS handshaking");
        return false;
    }
#endif
    m_openPath = path;
    m_eofScanned = 0;
    const qintptr handle = m_port->handle();
    m_monitor->start(m_lineSourceFactory ? m_lineSourceFactory(handle) : createDeviceLineSource(handle));
    return true;
}

void MSComm::setLineSourceFactory(LineSourceFactory factory)
{
    m_lineSourceFactory = std::move(factory);
}

void MSComm::closeDevice(Unread unread)
{
    m_monitor->stop();
    if (unread == Unread::Discard)
        m_held.clear();
    if (!m_port->isOpen())
        return;
    // A device that went away keeps what it sent for Input; a close asked for
    // discards it, so nothing of this session turns up after the next open.
    if (unread == Unread::Keep)
        m_held += m_port->readAll();
    m_port->close();
    m_port->clearError();
    m_eofScanned = 0;
}

bool MSComm::PortOpen() const
{
    return m_port->isOpen();
}

bool MSComm::setPortOpen(bool open)
{
    if (!open) {
        m_reconnect = false;
        m_reconnectTimer.stop();
        m_deviceGone = false;
        closeDevice(Unread::Discard);
        return true;
    }
    if (PortOpen())
        return true;
    const QString path = devicePath();
    QString why;
    if (!openDevice(path, &why))
        return fail(QStringLiteral("Cannot open %1: %2").arg(path, why));
    m_deviceGone = false;
    m_reconnectTimer.stop();
    if (m_rThreshold > 0 && bytesWaiting() >= m_rThreshold)
        scheduleReceive();
    return true;
}

void MSComm::setReconnect(bool enabled)
{
    m_reconnect = enabled;
    if (enabled && m_deviceGone)
        m_reconnectTimer.start();
    else if (!enabled)
        m_reconnectTimer.stop();
}

bool MSComm::reconnectEnabled() const
{
    return m_reconnect;
}

void MSComm::tryReconnect()
{
    if (!m_deviceGone || !m_reconnect || PortOpen()) {
        m_reconnectTimer.stop();
        return;
    }
    QString why;
    if (!openDevice(m_openPath, &why))
        return; // still gone: the next tick tries again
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
    return m_held.size() + (m_port->isOpen() ? m_port->bytesAvailable() : 0);
}

QByteArray MSComm::Input()
{
    QByteArray bytes = std::move(m_held);
    m_held.clear();
    if (m_port->isOpen())
        bytes += m_port->readAll();
    m_eofScanned = 0;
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
    m_port->clearError();
    const qint64 written = m_port->write(bytes);
    if (written == bytes.size())
        m_port->flush(); // send now rather than at the next event loop pass
    const auto error = m_port->error();
    if (written != bytes.size() || error == QSerialPort::WriteError || error == QSerialPort::ResourceError) {
        const QString why = m_port->errorString();
        return fail(QStringLiteral("Cannot send to %1: %2").arg(m_openPath, why));
    }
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

void MSComm::onReadyRead()
{
    if (m_eofEnable) {
        const QByteArray waiting = m_port->peek(m_port->bytesAvailable());
        const bool found = waiting.indexOf(char(0x1A), m_eofScanned) >= 0;
        m_eofScanned = waiting.size();
        if (found) {
            scheduleReceive(); // the data first, then its end-of-file mark
            QMetaObject::invokeMethod(this, [this] { emitEvent(EvEOF); }, Qt::QueuedConnection);
            return;
        }
    }
    if (m_rThreshold > 0 && bytesWaiting() >= m_rThreshold)
        scheduleReceive();
}

void MSComm::scheduleReceive()
{
    if (m_rThreshold < 1)
        return;
    if (m_inReceive) {
        // The handler may be inside a nested event loop: never notify inside it.
        m_receiveAgain = true;
        return;
    }
    if (m_receivePosted)
        return;
    m_receivePosted = true;
    QMetaObject::invokeMethod(this, &MSComm::deliverReceive, Qt::QueuedConnection);
}

void MSComm::deliverReceive()
{
    m_receivePosted = false;
    if (m_inReceive) {
        // Reached inside a nested loop of the handler: notify once it has returned.
        m_receiveAgain = true;
        return;
    }
    if (m_rThreshold < 1 || bytesWaiting() < m_rThreshold)
        return;
    QPointer<MSComm> self(this);
    m_inReceive = true;
    m_receiveAgain = false;
    emitEvent(EvReceive);
    if (!self)
        return;
    m_inReceive = false;
    const bool again = m_receiveAgain;
    m_receiveAgain = false;
    if (m_removalPending) {
        m_removalPending = false;
        QMetaObject::invokeMethod(this, &MSComm::deliverRemoval, Qt::QueuedConnection);
        return;
    }
    if (again && m_rThreshold > 0 && bytesWaiting() >= m_rThreshold)
        scheduleReceive();
}

void MSComm::onBytesWritten()
{
    if (m_port->bytesToWrite() > 0 || m_sendPosted)
        return;
    m_sendPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_sendPosted = false;
        emitEvent(EvSend);
    }, Qt::QueuedConnection);
}

void MSComm::onPortError(int error)
{
    if (error == QSerialPort::NoError || !m_port->isOpen() || m_hangUpPosted)
        return;
    const bool gone = error == QSerialPort::ResourceError || TtyDevice::hasHungUp(m_port->handle());
    if (!gone)
        return;
    // QSerialPort keeps reporting the hang-up until the device is closed, and closing
    // inside its own notification is unsafe: finish on the next pass of the event loop.
    m_hangUpPosted = true;
    QMetaObject::invokeMethod(this, &MSComm::onHangUp, Qt::QueuedConnection);
}

void MSComm::onHangUp()
{
    m_hangUpPosted = false;
    if (!m_port->isOpen())
        return;
    closeDevice(Unread::Keep);
    m_deviceGone = true;
    m_errorString = QStringLiteral("Device Removed: ") + m_openPath;
    deliverRemoval();
}

void MSComm::deliverRemoval()
{
    if (m_inReceive) {
        // Reported once the receive handler in progress has returned.
        m_removalPending = true;
        return;
    }
    if (!m_deviceGone)
        return; // closed or reopened meanwhile
    QPointer<MSComm> self(this);
    // What arrived before the hang-up reaches the handler before the error does.
    if (m_rThreshold > 0 && !m_held.isEmpty()) {
        m_receivePosted = false;
        deliverReceive();
        if (!self)
            return;
    }
    // Retries run from now, whatever the handler does with the news: it may sit in
    // a prompt for hours, and the device may come back meanwhile.
    if (m_reconnect)
        m_reconnectTimer.start();
    Q_EMIT errorOccurred(QStringLiteral("Device Removed: ") + m_openPath);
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
