#pragma once

#include "capturelog.h"
#include "openattempt.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>

class CaptureHealth;
class MSComm;
struct LinkState;

// One channel below the widgets: it owns what happens on its port (open and close, by a
// click or unattended with retries, the reconnect of a device that went, the port's
// notifications, a received chunk's way into the capture, typed bytes out) and tells what
// happened through return values and signals. Whoever shows the channel (the window's
// ChannelControl, or nothing at all) turns those into captions, status lines and boxes.
class ChannelEngine : public QObject
{
    Q_OBJECT

public:
    // How an open by a click ended.
    enum class OpenResult {
        Open,    // the port is open
        Failed,  // errorString() says why
        Stopped, // a second click or shutdown stopped the wait for a connection
    };

    // capture: channel 1 only, every received chunk is captured into it. health: told what
    // became of each captured chunk; none when null.
    ChannelEngine(MSComm &port, LinkState &link, CaptureLog *capture = nullptr, CaptureHealth *health = nullptr,
                  QObject *parent = nullptr);

    MSComm &port() const { return m_port; }
    CaptureLog *capture() const { return m_capture; }
    // The other channel, whose port may hold the device this one is asked to open, and its name.
    void setPeer(const ChannelEngine *peer, const QString &peerName);

    // Whoever outside this program may hold the channel's port for good (the capture service):
    // the check says so in words, or is empty; an open then fails with those words.
    using OutsideOwner = std::function<QString()>;
    void setOutsideOwner(OutsideOwner owner) { m_outsideOwner = std::move(owner); }

    // A click's open: a network connection is waited for here with the event loop running
    // (waitingChanged() says when); a second click or stopRetries() stops that wait.
    OpenResult openByClick();
    // Opens with nobody at the desk, without waiting for a connection: a failure goes to
    // statusChanged(), and the open is tried again 2 s later until it works, a click comes
    // or stopRetries() is called. openedUnattended() says when it got through.
    void openUnattended();
    // The close of a click; false when the port refused (errorString()).
    bool close();
    // Ends unattended retries and any open still waiting for its connection.
    void stopRetries();
    // Stops the wait of a click for its connection, if one waits.
    void stopWaitingOpen();
    bool retrying() const { return m_retryTimer.isActive(); }
    bool clickWaiting() const { return m_attempt.clickWaiting(); }
    bool unattended() const { return m_attempt.unattended(); }

    // The receive mode: 0 event-driven, 1 polling; anything else does nothing and is true.
    // The port's receive threshold follows it while open. False when the port refused.
    bool setMode(qint16 index);
    // The port's notification: a received chunk goes through the capture, then received().
    void onComm();
    // What the port holds that no notification handed out yet, taken and captured chunk by
    // chunk as a receive is (event-driven mode only); empty when there was nothing. A failed
    // capture holds them for the end's rescue, unsaid.
    QList<QByteArray> receiveWaiting();
    // One read of the port for the polling loop (not captured); none while the port is closed.
    std::optional<QByteArray> pollInput();
    // Typed bytes out of the port; false when the port refused (errorString()).
    bool transmit(const QByteArray &bytes);
    // The user answered Cancel to an error prompt: the port closes and stays so.
    void closeByCancel();
    // What to say when the other channel holds the device this port names, or empty.
    QString heldByPeer() const;

    QString errorString() const { return m_errorString; }
    // Bytes the port handed out since start, in either mode.
    qint64 bytesIn() const { return m_bytesIn; }

    // The channel's own record of the last open or close, which the button and the label
    // follow. It can differ from port().PortOpen(): a removed device, or Cancel on an error
    // prompt, closes the port and leaves PortIsOpen set, so the next click closes the channel
    // rather than opening it.
    bool PortIsOpen = false;
    // The receive mode last chosen: 0 event-driven, 1 polling. Set even while the port is
    // closed; the port's receive threshold follows it only while open.
    qint16 PortMode = 0;

Q_SIGNALS:
    // A chunk of an event-driven receive and what the capture made of it (Written when the
    // channel does not capture).
    void received(const QByteArray &chunk, CaptureLog::Chunk fate);
    // Any other notification; the link's EventText or ErrorText says what it was.
    void portEvent(int code);
    // The words the status line should show after its prefix; empty puts it back.
    void statusChanged(const QString &words);
    // A click waits for its connection (true), or no longer (false).
    void waitingChanged(bool waiting);
    // An unattended open got through: the channel is open.
    void openedUnattended();
    // The callers of a listening port changed; refused callers are also said on statusChanged().
    void callersChanged();

private:
    void markOpen();
    // The open of either kind, up to the wait for a connection: true once open.
    bool beginOpen();
    OpenResult waitForClickedOpen();
    void onOpenFinished();
    void failUnattended(const QString &description);
    void onCallersChanged();
    // A received chunk counted and, on a capturing channel, captured.
    CaptureLog::Chunk captureChunk(const QByteArray &chunk);

    // The event text of every receive, built once rather than for each chunk.
    const QString m_receiveText;
    MSComm &m_port;
    LinkState &m_link;
    CaptureLog *m_capture = nullptr;
    CaptureHealth *m_health = nullptr;
    const ChannelEngine *m_peer = nullptr;
    OutsideOwner m_outsideOwner;
    bool m_heldOutside = false; // the last open failed because the outside owner has the port
    QString m_peerName;
    OpenAttempt m_attempt;
    QTimer m_retryTimer; // the next unattended open
    QString m_errorString;
    qint64 m_refusedSaid = 0; // callers refused when last said
    qint64 m_bytesIn = 0;
};
