/*
 * Parses a device name and builds the matching transport, which the caller then owns. create()
 * itself opens nothing: a malformed address also yields a device, whose open() gives the reason,
 * so callers need one error path and never get null.
 */
#include "devicefactory.h"

#include "deviceaddress.h"
#include "rfc2217device.h"
#ifdef Q_OS_WIN
#include "win32serialdevice.h"
#else
#include "serialdevice.h"
#endif
#include "tcpclientdevice.h"
#include "tcplistendevice.h"

namespace {
// A name that does not parse: opening it says why.
class UnusableDevice : public PortDevice
{
public:
    explicit UnusableDevice(QString why) : m_why(std::move(why)) {}
    // Failed, not Pending, so MSComm::beginOpen() reports the reason at once and does not wait for
    // opened() or openFailed().
    Opening open(const LineSettings &, int, QString *why) override
    {
        *why = m_why;
        return Opening::Failed;
    }
    void close() override {}
    bool isOpen() const override { return false; }
    // This device is never open, so it has no line that could refuse the settings.
    bool applyLine(const LineSettings &, int, QString *) override { return true; }
    qint64 bytesAvailable() const override { return 0; }
    QByteArray peek(qint64) override { return {}; }
    QByteArray readAll() override { return {}; }
    void pullWaiting() override {}
    bool write(const QByteArray &, QString *why) override
    {
        *why = m_why;
        return false;
    }
    qint64 bytesToWrite() const override { return 0; }

private:
    QString m_why;
};
}

std::unique_ptr<PortDevice> DeviceFactory::create(const QString &name, const LineSourceFactory &lineSources,
                                                  qint64 listenerIdleLimit)
{
    const DeviceAddress address = DeviceAddress::parse(name);
    switch (address.kind) {
    case DeviceAddress::Kind::TcpClient: return std::make_unique<TcpClientDevice>(address);
    case DeviceAddress::Kind::TcpListen: return std::make_unique<TcpListenDevice>(address, listenerIdleLimit);
    case DeviceAddress::Kind::Rfc2217: return std::make_unique<Rfc2217Device>(address);
    case DeviceAddress::Kind::Invalid: return std::make_unique<UnusableDevice>(address.error);
    // Leaves the switch because the serial class depends on the platform. That class gets the name
    // as given, not the trimmed copy in address.
    case DeviceAddress::Kind::Path: break;
    }
#ifdef Q_OS_WIN
    return std::make_unique<Win32SerialDevice>(name, lineSources);
#else
    return std::make_unique<SerialDevice>(name, lineSources);
#endif
}
