#pragma once

#include "capturefailurebox.h"
#include "capturelog.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <utility>

class AppendFilter;
class CaptureHealth;
class MSComm;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TerminalBox;
struct LinkState;
struct ModTarvel;

// One channel's members, handed to its controller. The twin channels differ only
// in what these point at and in the two filters and the capture below.
struct ChannelMembers
{
    MSComm *port = nullptr;
    TerminalBox *box = nullptr;
    QPushButton *onOffButton = nullptr;
    QPushButton *settingsButton = nullptr;
    QGroupBox *frame = nullptr;
    QLabel *connectionLabel = nullptr;
    QLabel *statusLine = nullptr;
    QLabel *clock = nullptr;
    QTimer *statusTimer = nullptr;
    QRadioButton *modeOptions[2] = { nullptr, nullptr };
    AppendFilter *modeFilter = nullptr; // the mode line goes through this one
    AppendFilter *dataFilter = nullptr; // banner and received data go through this one
    // Channel 1 only: received chunks are captured into the day file.
    CaptureLog *capture = nullptr;
    // Told what became of every captured chunk; none when null.
    CaptureHealth *health = nullptr;
};

// The controller of one channel: the open/close and mode handlers, the banner,
// the port notification with its status line and error prompt, the status tick
// and keyboard transmit. Widgets only show what it writes.
class ChannelControl : public QObject
{
    Q_OBJECT

public:
    using PollLoopEntry = std::function<void()>;

    ChannelControl(const ChannelMembers &members, LinkState &link, ModTarvel &mod, QObject *parent = nullptr);

    // Enters the shared polling loop; set by the owner of the loop.
    void setPollLoop(PollLoopEntry entry) { m_pollLoop = std::move(entry); }
    // The other channel, whose port may hold the device this one is asked to open.
    void setPeer(const ChannelControl *peer) { m_peer = peer; }

    // The connection label's tooltip: port number, its device and the settings.
    void updatePortToolTip();

    // Click on the open/close button: returns only when its polling loop returns. A
    // network connection is waited for with the window working, a busy pointer and
    // "Connecting to HOST:PORT..." on the status line.
    void openClose();
    // What the button's click runs: ends any unattended retries, then openClose();
    // while this channel's click waits for its connection, stops that wait instead.
    void clicked();
    // Opens the port as a click does, with nobody at the desk and without waiting
    // for a connection: a failure goes to the status line instead of a box, and the
    // open is tried again 2 s later until it works, the button is clicked or
    // stopRetries() is called.
    void openUnattended();
    // Ends unattended retries and any open still waiting for its connection.
    void stopRetries();
    bool retrying() const { return m_retryTimer.isActive(); }
    // The mode handler: 0 event-driven, 1 polling, anything else does nothing.
    // False when a port operation failed (errorString()).
    bool modeSelected(qint16 index);
    void ShowBanner(qint16 mode);
    // The port notification.
    void onComm();
    // At the end of the run: shows and captures what the port holds that no
    // notification has handed out yet (event-driven mode only).
    void receiveWaiting();
    // The status timer's tick, with the time to show.
    void statusTick(const QString &timeText);
    // The key-press hook of the terminal box.
    void keyPress(quint16 &code);
    // One read of the port into the box, for the polling loop. With showEmpty, an
    // empty read still goes through the filter.
    void pollRead(bool showEmpty);

    const ChannelMembers &members() const { return m; }
    QString errorString() const { return m_errorString; }
    // The error prompt while it is open, else null.
    QMessageBox *errorPrompt() const { return m_errorPrompt; }
    // How often the error beep has sounded.
    int beeps() const { return m_beeps; }
    // Bytes the port handed out since start, in either mode.
    qint64 bytesIn() const { return m_bytesIn; }

    // The channel's own record of the last open or close, which the button and the
    // label follow. It can differ from port->PortOpen(): a removed device, or
    // Cancel on an error prompt, closes the port and leaves PortIsOpen set, so
    // the next click closes the channel rather than opening it.
    bool PortIsOpen = false;
    // The receive mode last chosen: 0 event-driven, 1 polling. Set even while the
    // port is closed; the port's receive threshold follows it only while open.
    qint16 PortMode = 0;

private:
    // One chunk from the port into the box and, on a capturing channel, the capture.
    CaptureLog::Chunk receiveChunk();
    void showFailure(const QString &description);
    // The open half of openClose(): true once the port is open.
    bool openPort();
    // A click's connect: waits with the event loop running; true once open.
    bool waitForClickedOpen();
    void stopWaitingOpen();
    void onOpenFinished();
    void markOpen();
    // What every open and close ends with: the mode again, then the polling loop.
    void afterOpenClose();
    void onCallersChanged();
    // What to say when the other channel holds the device this port names, or empty.
    QString heldByPeer() const;
    void reportOpenFailure(const QString &description);
    void raiseErrorPrompt(int code, const QString &errorText);
    void beep();
    void reportCaptureFailure(const QString &description);

    ChannelMembers m;
    LinkState &m_link;
    ModTarvel &m_mod;
    // The texts of every receive, built once rather than for each chunk.
    const QString m_receiveText;
    const QString m_receiveStatus;
    PollLoopEntry m_pollLoop;
    const ChannelControl *m_peer = nullptr;
    QString m_errorString;
    CaptureFailureBox m_captureFailureBox;
    bool m_unattended = false;          // the open in progress was not asked for by a click
    bool m_backgroundOpen = false;      // an unattended open waits for its connection
    bool m_clickWaiting = false;        // a click waits for its connection
    bool m_openStopped = false;         // that wait was stopped, not failed
    qint64 m_refusedSaid = 0;           // callers refused when last said
    QTimer m_retryTimer;                // the next unattended open
    QPointer<QMessageBox> m_errorPrompt; // at most one per channel
    int m_errorPromptCode = 0;          // the code it was raised for
    QElapsedTimer m_lastBeep;
    int m_beeps = 0;
    qint64 m_bytesIn = 0;
};
