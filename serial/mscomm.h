#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QSerialPort;

// Our stand-in for the serial communications control each channel drives: a port
// number, a settings string, handshaking, open/close, a receive threshold, Input,
// Output and one OnComm notification per event, delivered on the UI thread.
// Errors follow QSerialPort: a setter returns false, the object keeps the error
// text (errorString()) and errorOccurred() reports it.
class MSComm : public QObject
{
    Q_OBJECT

public:
    // Event and error codes reported by CommEvent().
    enum Code : int {
        EvSend = 1,
        EvReceive = 2,
        EvCTS = 3,
        EvDSR = 4,
        EvCD = 5,
        EvRing = 6,
        EvEOF = 7,
        ErBreak = 1001,
        ErCTSTO = 1002,
        ErDSRTO = 1003,
        ErFrame = 1004,
        ErOverrun = 1006,
        ErCDTO = 1007,
        ErRxOver = 1008,
        ErRxParity = 1009,
        ErTxFull = 1010,
        ErDCB = 1011,
        ErDeviceRemoved = 1100,   // our own: the device went away while open
        EvDeviceReconnected = 1101 // our own: the device came back and was reopened
    };

    // Maps a port number to a device path; the default names /dev/ttyS<n-1> (COM<n> on Windows).
    using DeviceResolver = std::function<QString(int portNumber)>;

    explicit MSComm(QObject *parent = nullptr);
    ~MSComm() override;

    int CommPort() const { return m_commPort; }
    bool setCommPort(int portNumber);

    QString Settings() const { return m_settings; }
    bool setSettings(const QString &settings);

    int Handshaking() const { return m_handshaking; }
    bool setHandshaking(int mode);

    bool PortOpen() const;
    bool setPortOpen(bool open);

    int RThreshold() const { return m_rThreshold; }
    bool setRThreshold(int threshold);

    int InBufferSize() const { return m_inBufferSize; }
    int OutBufferSize() const { return m_outBufferSize; }

    // Takes every received byte that is waiting, possibly none.
    QByteArray Input();
    // Sends the bytes at once; false (with errorString()) when the write fails.
    bool Output(const QByteArray &bytes);

    int CommEvent() const { return m_commEvent; }

    QString errorString() const { return m_errorString; }
    void clearError();

    void setDeviceResolver(DeviceResolver resolver);
    // The device the current port number names.
    QString devicePath() const;

    // Seam for events a pseudo-terminal cannot produce (modem lines, line errors):
    // raises OnComm with the given code exactly as the hardware monitoring would.
    void raiseEvent(int code);

    // Validates a settings string; on failure fills *why with the field that is wrong.
    static bool parseSettings(const QString &settings, int *speed = nullptr, char *parity = nullptr,
                              int *dataBits = nullptr, QString *stopBits = nullptr, QString *why = nullptr);

Q_SIGNALS:
    void OnComm();
    void errorOccurred(const QString &description);

private:
    bool fail(const QString &description);
    bool applyLineSettings();
    void onReadyRead();
    void onBytesWritten();

    int m_commPort = 1;
    QString m_settings = QStringLiteral("9600,n,8,1");
    int m_handshaking = 0;
    int m_rThreshold = 0;
    int m_inBufferSize = 1024;  // bytes; a size only, nothing is dropped for it
    int m_outBufferSize = 512;  // bytes
    int m_commEvent = 0;
    QString m_errorString;
    DeviceResolver m_resolver;
    std::unique_ptr<QSerialPort> m_port;
};
