/*
 * Declares a port device that owns a QSerialPort and a LineMonitor and implements the open, read,
 * write and line-setting calls of PortDevice. Both owned types are only forward-declared, so the
 * header pulls in neither.
 */
#pragma once

#include "portdevice.h"

#include <memory>

class LineMonitor;
class QSerialPort;

// A serial device through QSerialPort: a UART, a USB adapter or a pseudo-terminal.
class SerialDevice : public PortDevice
{
    Q_OBJECT

public:
    SerialDevice(const QString &path, LineSourceFactory lineSources, QObject *parent = nullptr);
    // Must be defined where QSerialPort and LineMonitor are complete types, because the unique_ptr
    // members delete them there.
    ~SerialDevice() override;

    Opening open(const LineSettings &line, int handshaking, QString *why) override;
    void close() override;
    bool isOpen() const override;
    bool applyLine(const LineSettings &line, int handshaking, QString *why) override;
    qint64 bytesAvailable() const override;
    QByteArray peek(qint64 maxBytes) override;
    QByteArray readAll() override;
    void pullWaiting() override;
    bool write(const QByteArray &bytes, QString *why) override;
    qint64 bytesToWrite() const override;

private:
    bool openPort(const LineSettings &line, int handshaking, QString *why);
    void onPortError(int error);

    QString m_path;
    LineSourceFactory m_lineSources;
    std::unique_ptr<QSerialPort> m_port;
    std::unique_ptr<LineMonitor> m_monitor;
    bool m_isPty = false;
    bool m_hangUpPosted = false;
};
