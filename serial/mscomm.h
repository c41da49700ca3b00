#pragma once

#include "commcodes.h"
#include "linesource.h"
#include "portdevice.h"
#include "receivegate.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>

struct LineSettings;

// Our stand-in for the serial communications control each channel drives: a port
// number, a settings string, handshaking, open/close, a receive threshold, Input,
// Output and one OnComm notification per event, delivered on the UI thread.
// Errors follow QSerialPort: a setter returns false, the object keeps the error
// text (errorString()) and errorOccurred() reports it.
class MSComm : public QObject
{
    Q_OBJECT

public:
    // Event and error codes reported by CommEvent(): MSComm::EvReceive and so on.
    using Code = CommCodes::Code;
    using enum CommCodes::Code;

    // Maps a port number to a device path or a network address (tcp://HOST:PORT,
    // tcp-listen://ADDRESS:PORT[?from=ADDRESS], rfc2217://HOST:PORT); the default
    // names /dev/ttyS<n-1> (COM<n> on Windows).
    using DeviceResolver = std::function<QString(int portNumber)>;
    // The system's own name for a port number: /dev/ttyS<n-1>, COM<n> on Windows.
    static QString platformDevice(int portNumber);

    explicit MSComm(QObject *parent = nullptr);
    ~MSComm() override;

    int CommPort() const { return m_commPort; }
    bool setCommPort(int portNumber);

    QString Settings() const { return m_settings; }
    bool setSettings(const QString &settings);

    int Handshaking() const { return m_handshaking; }
    bool setHandshaking(int mode);

    bool PortOpen() const;
    // Opening answers on return; a network connection is waited for with the event
    // loop running (waitForOpen()). Closing also stops a connect under way.
    bool setPortOpen(bool open);
    // Starts opening without waiting: false (errorString()) when it failed at once;
    // true when open, or while opening() until openFinished().
    bool beginOpen();
    bool opening() const { return m_opening; }
    // Runs the event loop until a started open has its answer; true when open.
    bool waitForOpen();
    // HOST:PORT of the connect under way, for "Connecting to ...".
    QString connectingTo() const;

    int RThreshold() const { return m_rThreshold; }
    bool setRThreshold(int threshold);

    int InBufferSize() const { return m_inBufferSize; }
    int OutBufferSize() const { return m_outBufferSize; }
    // Received bytes waiting for the next Input.
    int InBufferCount() const { return int(bytesWaiting()); }

    // Takes every received byte that is waiting, possibly none. A listener's callers
    // never share a read: each Input takes one caller's chunk, and a receive
    // notification follows for the next.
    QByteArray Input();
    // Brings in what the system already holds for the open device, without waiting.
    void pullWaiting();
    // Sends the bytes at once; false (with errorString()) when the write fails.
    bool Output(const QByteArray &bytes);

    int CommEvent() const { return m_commEvent; }

    QString errorString() const { return m_errorString; }

    void setDeviceResolver(DeviceResolver resolver);
    // The device the current port number names.
    QString devicePath() const;
    // The device last opened, the one a removal names and a reconnect opens again;
    // the mapping of the port number may have changed since.
    QString openedDevice() const { return m_openPath; }
    // "Device Removed: " and that device, and the reason its connection gave, if any.
    QString removalText() const { return m_removalText; }
    // Who a listening port holds and whom it turned away.
    PortDevice::Callers callers() const;
    // Milliseconds after which a listener's silent caller gives way to a new one when
    // all its places are taken, 0 never; takes effect at the next open.
    void setListenerIdleLimit(qint64 milliseconds) { m_listenerIdleLimit = milliseconds; }

    // Seam for events a pseudo-terminal cannot produce (modem lines, line errors):
    // raises OnComm with the given code exactly as the hardware monitoring would.
    void raiseEvent(int code);

    // While enabled and the device has gone away, retries opening the same device
    // once a second and raises EvDeviceReconnected when it is back. Closing the
    // port with setPortOpen(false) disables it.
    void setReconnect(bool enabled);
    bool reconnectEnabled() const;
    // True after the device went away while open, until it is reopened or closed.
    bool deviceRemoved() const { return m_deviceGone; }

    // True while a removed device is being retried once a second.
    bool reconnecting() const { return m_reconnectTimer.isActive(); }

    // Where the modem lines and line error counters of an open device are read; the
    // default asks the driver. Takes effect at the next open.
    void setLineSourceFactory(LineSourceFactory factory);

    // When enabled, a received EOF character (0x1A) raises EvEOF. Off at start.
    void setEOFEnable(bool enabled) { m_eofEnable = enabled; }
    bool EOFEnable() const { return m_eofEnable; }

    // Validates a settings string; on failure fills *why with the field that is wrong.
    static bool parseSettings(const QString &settings, int *speed = nullptr, char *parity = nullptr,
                              int *dataBits = nullptr, QString *stopBits = nullptr, QString *why = nullptr);

Q_SIGNALS:
    void OnComm();
    // A started open has its answer: PortOpen(), or errorString() says why not.
    void openFinished();
    // A listening port took, let go or refused a caller.
    void callersChanged();
    void errorOccurred(const QString &description);
    // A port number or settings string was set (whether or not it differs).
    void configurationChanged();

private:
    bool fail(const QString &description);
    bool applyLineSettings(const LineSettings &s, int handshaking, QString *why);
    PortDevice::Opening openDevice(const QString &path, QString *why);
    void opened();
    void onDeviceOpened();
    void onDeviceOpenFailed(const QString &why);
    void reconnected();
    enum class Unread { Keep, Discard };
    void closeDevice(Unread unread);
    // True when an EOF character came since the last look.
    bool eofArrived();
    void postEOF();
    void onReadyRead();
    void onBytesWritten();
    void onHangUp();
    void deliverRemoval();
    void onLineEvent(int code);
    void tryReconnect();
    void emitEvent(int code);
    qint64 bytesWaiting() const;
    void scheduleReceive();
    void deliverReceive();

    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    int m_rThreshold = 0;
    int m_inBufferSize = 1024;  // bytes; a size only, nothing is dropped for it
    int m_outBufferSize = 512;  // bytes
    int m_commEvent = 0;
    QString m_errorString;
    DeviceResolver m_resolver;
    std::unique_ptr<PortDevice> m_device;

    QString m_openPath;          // the device actually opened, kept for reconnecting
    QString m_openingPath;       // the device being opened
    QString m_removalText;
    bool m_opening = false;      // an open started and waits for its answer
    qint64 m_listenerIdleLimit = 0; // milliseconds
    bool m_deviceGone = false;
    bool m_reconnect = false;
    QTimer m_reconnectTimer;
    QByteArray m_held;           // bytes taken from a device that went away, still for Input
    ReceiveGate m_receive;
    qint64 m_handedOut = 0;      // bytes Input has returned, all told
    bool m_sendPosted = false;
    bool m_eofEnable = false;
    qint64 m_eofScanned = 0;     // bytes of the read buffer already searched for EOF
    LineSourceFactory m_lineSourceFactory;
};
