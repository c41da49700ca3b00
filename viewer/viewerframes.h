#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The viewers' socket carries frames: a 4-byte big-endian length, then that many bytes of
// payload, the first of them the message's type. docs/viewer-protocol.md has the messages.
namespace ViewerFrames {
constexpr qint64 kMaxPayloadBytes = 64 * 1024; // a longer frame is a broken or hostile peer
constexpr int kHeaderBytes = 4;

// The frame of one payload (at most kMaxPayloadBytes).
QByteArray frame(const QByteArray &payload);

// Cuts the bytes a peer sends into payloads; a length of 0 or over the cap stops it for good.
class Reader
{
public:
    // Takes what was read; false once the stream is broken (errorString()).
    bool feed(const QByteArray &bytes);
    // The payloads complete so far, taken.
    QList<QByteArray> take();
    // How many more bytes the frame under way needs (its header's 4 at most between frames).
    qint64 wanted() const;
    QString errorString() const { return m_errorString; }

private:
    QByteArray m_buffer;
    QList<QByteArray> m_payloads;
    QString m_errorString;
};
}
