#pragma once

#include "capturefailurebox.h"
#include "capturelog.h"
#include "channelengine.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>
#include <memory>
#include <utility>

class AppendFilter;
class ChannelViewer;
class CaptureHealth;
class MSComm;
class QLabel;
class QPushButton;
class QRadioButton;
class QGroupBox;
class TerminalBox;
class ViewerClient;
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

// The controls of one channel: shows in the panel's widgets what its engine does on the
// port (captions, the banner, the status line, the error prompt and failure boxes, the
// received text in the box), hands the engine the clicks and the typed keys, and runs
// the polling loop after every open and close.
class ChannelControl : public QObject
{
    Q_OBJECT

public:
    using PollLoopEntry = std::function<void()>;
    // Turns a received chunk into the text the box shows.
    using Decoder = QString (*)(QByteArrayView chunk);

    ChannelControl(const ChannelMembers &members, LinkState &link, ModTarvel &mod, QObject *parent = nullptr);
    ~ChannelControl() override;

    ChannelEngine &engine() { return m_engine; }
    const ChannelEngine &engine() const { return m_engine; }

    // Enters the shared polling loop; set by the owner of the loop.
    void setPollLoop(PollLoopEntry entry) { m_pollLoop = std::move(entry); }
    // The other channel, whose port may hold the device this one is asked to open.
    void setPeer(const ChannelControl *peer);
    // How received bytes become text in the box: the code page by default.
    void setDecoder(Decoder decoder) { m_decode = decoder; }

    // The connection label's tooltip: port number, its device and the settings.
    void updatePortToolTip();

    // Channel 1 beside the capture service: while the client is attached, the channel shows
    // the service's and hands it clicks and keys (ChannelViewer). Not owned.
    void setViewer(ViewerClient *client);
    // Attached to the service: the engine's port stays closed and untouched.
    bool viewing() const;
    // The viewer while set, else null.
    ChannelViewer *viewer() const { return m_viewer.get(); }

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
    void openUnattended() { m_engine.openUnattended(); }
    // Ends unattended retries and any open still waiting for its connection.
    void stopRetries() { m_engine.stopRetries(); }
    bool retrying() const { return m_engine.retrying(); }
    // The mode handler: 0 event-driven, 1 polling, anything else does nothing.
    // False when a port operation failed (errorString()).
    bool modeSelected(qint16 index);
    void ShowBanner(qint16 mode);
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
    qint64 bytesIn() const { return m_engine.bytesIn(); }

private:
    friend class ChannelViewer;
    void showBanner(qint16 mode, int portNumber, const QString &settings);
    // One chunk into the box: decoded, through the data filter; the caller paints.
    void showChunk(const QByteArray &chunk);
    void onReceived(const QByteArray &chunk, CaptureLog::Chunk fate);
    void onPortEvent(int code);
    void showStatus(const QString &words);
    void showFailure(const QString &description);
    // The captions of an open channel, then what every open ends with.
    void showOpen();
    // What every open and close ends with: the mode again, then the polling loop.
    void afterOpenClose();
    void raiseErrorPrompt(int code, const QString &errorText);
    void beep();
    void reportCaptureFailure(const QString &description);
    void setBusy(bool busy);

    ChannelMembers m;
    ChannelEngine m_engine;
    LinkState &m_link;
    ModTarvel &m_mod;
    // The status line of every receive, built once rather than for each chunk.
    const QString m_receiveStatus;
    Decoder m_decode;
    PollLoopEntry m_pollLoop;
    QString m_errorString;
    CaptureFailureBox m_captureFailureBox;
    bool m_busy = false;                 // the busy pointer is up while a click waits
    QPointer<QMessageBox> m_errorPrompt; // at most one per channel
    int m_errorPromptCode = 0;           // the code it was raised for
    QElapsedTimer m_lastBeep;
    int m_beeps = 0;
    std::unique_ptr<ChannelViewer> m_viewer;

public:
    // The engine's record of the last open or close and of the receive mode (after the
    // engine, which holds them).
    bool &PortIsOpen = m_engine.PortIsOpen;
    qint16 &PortMode = m_engine.PortMode;
};
