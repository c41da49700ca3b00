#include "serialdevice.h"

#include "linemonitor.h"
#include "portlock.h"
#include "settingsstring.h"
#include "ttydevice.h"

#include <QSerialPort>

namespace {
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

// QSerialPort::Handle is a file descriptor on Unix and a HANDLE, a pointer, on Windows.
qintptr handleOf(const QSerialPort &port)
{
#ifdef Q_OS_WIN
    return reinterpret_cast<qintptr>(port.handle());
#else
    return port.handle();
#endif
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

SerialDevice::SerialDevice(const QString &path, LineSourceFactory lineSources, QObject *parent)
    : PortDevice(parent)
    , m_path(path)
    , m_lineSources(std::move(lineSources))
    , m_port(std::make_unique<QSerialPort>())
    , m_monitor(std::make_unique<LineMonitor>())
{
    connect(m_monitor.get(), &LineMonitor::lineEvent, this, &PortDevice::lineEvent);
    connect(m_port.get(), &QSerialPort::readyRead, this, &PortDevice::readyRead);
    connect(m_port.get(), &QSerialPort::bytesWritten, this, &PortDevice::bytesWritten);
    connect(m_port.get(), &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError error) { onPortError(int(error)); });
}

SerialDevice::~SerialDevice()
{
    // Nothing may reach this half-destroyed object from the port's own close.
    disconnect(m_port.get(), nullptr, this, nullptr);
    m_monitor->stop();
    m_port->close();
}

bool SerialDevice::applyLine(const LineSettings &s, int handshaking, QString *why)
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

PortDevice::Opening SerialDevice::open(const LineSettings &line, int handshaking, QString *why)
{
    QString reason;
    if (openPort(line, handshaking, &reason))
        return Opening::Done;
    *why = QStringLiteral("Cannot open %1: %2").arg(m_path, reason);
    return Opening::Failed;
}

bool SerialDevice::openPort(const LineSettings &s, int handshaking, QString *why)
{
    m_isPty = TtyDevice::isPseudoTerminal(m_path);
    m_port->setPortName(m_path);
    m_port->clearError();
    QString ignored;
    applyLine(s, handshaking, &ignored);
    if (!m_port->open(QIODevice::ReadWrite)) {
        // Qt's words for a device another program holds speak of a lock: say who holds it.
        const QString holder = m_port->error() == QSerialPort::PermissionError ? PortLock::holder(m_path) : QString();
        *why = holder.isEmpty() ? m_port->errorString() : QStringLiteral("it is busy, open in ") + holder;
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
    if (handshaking == 3 && !TtyDevice::addSoftwareFlow(m_port->handle())) {
        m_port->close();
        *why = QStringLiteral("cannot add Xon/Xoff to RTS handshaking");
        return false;
    }
#endif
    const qintptr handle = handleOf(*m_port);
    m_monitor->start(m_lineSources ? m_lineSources(handle) : createDeviceLineSource(handle));
    return true;
}

void SerialDevice::close()
{
    m_monitor->stop();
    if (!m_port->isOpen())
        return;
    m_port->close();
    m_port->clearError();
}

bool SerialDevice::isOpen() const
{
    return m_port->isOpen();
}

qint64 SerialDevice::bytesAvailable() const
{
    return m_port->isOpen() ? m_port->bytesAvailable() : 0;
}

QByteArray SerialDevice::peek(qint64 maxBytes)
{
    return m_port->isOpen() ? m_port->peek(maxBytes) : QByteArray();
}

void SerialDevice::pullWaiting()
{
    if (m_port->isOpen())
        m_port->waitForReadyRead(0);
}

QByteArray SerialDevice::readAll()
{
    // Exactly what is buffered, handed over without a copy; QIODevice::readAll()
    // would allocate a read chunk's worth (64 KB) and copy into it for every chunk.
    return m_port->isOpen() ? m_port->read(m_port->bytesAvailable()) : QByteArray();
}

bool SerialDevice::write(const QByteArray &bytes, QString *why)
{
    m_port->clearError();
    const qint64 written = m_port->write(bytes);
    if (written == bytes.size())
        m_port->flush(); // send now rather than at the next event loop pass
    const auto error = m_port->error();
    if (written != bytes.size() || error == QSerialPort::WriteError || error == QSerialPort::ResourceError) {
        *why = m_port->errorString();
        return false;
    }
    return true;
}

qint64 SerialDevice::bytesToWrite() const
{
    return m_port->bytesToWrite();
}

void SerialDevice::onPortError(int error)
{
    if (error == QSerialPort::NoError || !m_port->isOpen() || m_hangUpPosted)
        return;
    const bool hungUp = error == QSerialPort::ResourceError || TtyDevice::hasHungUp(handleOf(*m_port));
    if (!hungUp)
        return;
    // QSerialPort keeps reporting the hang-up until the device is closed, and closing
    // inside its own notification is unsafe: finish on the next pass of the event loop.
    m_hangUpPosted = true;
    QMetaObject::invokeMethod(this, [this] {
        m_hangUpPosted = false;
        if (m_port->isOpen())
            Q_EMIT gone();
    }, Qt::QueuedConnection);
}
