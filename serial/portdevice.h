#pragma once

#include "linesource.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

struct LineSettings;

// What a port talks to: a serial device or a TCP connection. MSComm sits above it
// with the component's operations, buffering rules and reconnect policy; the
// window, the capture and the dialogs never see which one it is.
class PortDevice : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    enum class Opening { Done, Pending, Failed };
    // Opens with the line given, never waiting for a peer: Failed with the whole
    // description in *why; Pending when the answer comes later from the event loop,
    // by opened() or openFailed().
    virtual Opening open(const LineSettings &line, int handshaking, QString *why) = 0;
    // One attempt of a reconnect, called once a second while the device is gone;
    // true once it is open again. Must not block: a device may instead say opened()
    // when an attempt it started gets through.
    virtual bool reopen(const LineSettings &line, int handshaking);
    // Closes; what was not read is dropped, so the caller reads it first.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Applies a line to the open device; false with the reason in *why.
    virtual bool applyLine(const LineSettings &line, int handshaking, QString *why) = 0;

    // What waits to be read. A device with several peers never hands out bytes of two
    // in one read: these speak of the next peer's chunk only, and what the others
    // sent follows in the reads after it.
    virtual qint64 bytesAvailable() const = 0;
    virtual QByteArray peek(qint64 maxBytes) = 0;
    virtual QByteArray readAll() = 0;
    // Reads in, without waiting, what the system already holds for the device, so a
    // last read before a close misses nothing.
    virtual void pullWaiting() = 0;
    // Queues the bytes and starts sending them; false with the reason in *why.
    virtual bool write(const QByteArray &bytes, QString *why) = 0;
    virtual qint64 bytesToWrite() const = 0;

    // HOST:PORT of a peer it connects to, for "Connecting to ..."; empty for others.
    virtual QString endpoint() const { return {}; }
    // Why it went away, when it knows (the connection's own words); empty otherwise.
    virtual QString goneReason() const { return {}; }

    // Whom a listener holds and whom it turned away; empty for other devices.
    struct Callers
    {
        QString peer;        // ADDRESS:PORT of the newest connected caller, empty when none
        int connected = 0;   // callers connected now
        int most = 0;        // callers it serves at once
        qint64 refused = 0;  // callers turned away since the open
        QString lastRefused; // ADDRESS:PORT of the last of them
        // "nobody", or the newest caller and the count: "127.0.0.1:40002 (2 of 8)".
        QString connectedText() const;
    };
    virtual Callers callers() const { return {}; }

    // True while the device is inside a call made on it or a job of its own, such as
    // letting a connection go: what it signals then is news to queue, not to act on.
    bool busy() const { return m_busy > 0; }

    // Marks a device busy while it lives.
    class Busy
    {
    public:
        explicit Busy(PortDevice &device) : m_device(device) { ++m_device.m_busy; }
        ~Busy() { --m_device.m_busy; }
        Busy(const Busy &) = delete;
        Busy &operator=(const Busy &) = delete;

    private:
        PortDevice &m_device;
    };

Q_SIGNALS:
    // Bytes came in. Outside busy() it comes straight from the system's notification,
    // where a receiver may read, write or close the device.
    void readyRead();
    // Bytes written have left; bytesToWrite() tells whether more wait.
    void bytesWritten();
    // The device or the connection went away while open. Raised from the event
    // loop, never from inside the device's own notification, so it may be closed.
    void gone();
    // A port event code for a modem line change or a line error.
    void lineEvent(int code);
    // A Pending open or a reconnect attempt got through, or the open failed with why.
    // Both come from the event loop.
    void opened();
    void openFailed(const QString &why);
    // A listener took, let go or refused a caller.
    void callersChanged();

private:
    int m_busy = 0;
};
