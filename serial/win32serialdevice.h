#pragma once

#include "portdevice.h"

#include <memory>
#include <thread>

class LineMonitor;

// A serial device through the Win32 communications API: a COM port, by its name
// ("COM3") or its device path ("\\.\COM12"). One thread of its own does every call
// on the open handle, since Windows lines up the calls on a handle that is not
// overlapped: a blocking ReadFile that returns once bytes arrive (or after a short
// timeout when none do), then the line errors, the modem lines and what waits to
// be sent. Chunks, errors and the end of the device reach this object on its own
// thread through its event queue, as the other devices' notifications do.
class Win32SerialDevice : public PortDevice
{
    Q_OBJECT

public:
    Win32SerialDevice(const QString &name, LineSourceFactory lineSources, QObject *parent = nullptr);
    ~Win32SerialDevice() override;

    Opening open(const LineSettings &line, int handshaking, QString *why) override;
    void close() override;
    bool isOpen() const override;
    bool applyLine(const LineSettings &line, int handshaking, QString *why) override;
    qint64 bytesAvailable() const override;
    QByteArray peek(qint64 maxBytes) override;
    QByteArray readAll() override;
    // Waits for the thread's next read, at most half a second: it alone reads the handle.
    void pullWaiting() override;
    bool write(const QByteArray &bytes, QString *why) override;
    qint64 bytesToWrite() const override;

    // The path CreateFile opens for a port name: "COM12" gives "\\.\COM12".
    static QString systemPath(const QString &name);

    struct Shared;

private:
    // Takes what the thread has read so far into m_buffer.
    void takeIncoming() const;
    void onArrived(quint64 session);
    void onWritten(quint64 session);
    void onFailed(quint64 session);

    QString m_name;
    LineSourceFactory m_lineSources;
    std::shared_ptr<Shared> m_shared; // null while closed
    std::thread m_thread;
    std::unique_ptr<LineMonitor> m_monitor;
    mutable QByteArray m_buffer; // read and handed over, not yet taken by a reader
    quint64 m_session = 0;       // one per open, so news from an earlier one is dropped
};
