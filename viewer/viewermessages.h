#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

// The messages of the viewers' socket, version 1, each one frame's payload: a type byte, then
// its fields in order, big-endian integers and byte arrays and UTF-8 texts as a 4-byte length
// and the bytes. docs/viewer-protocol.md is their description.
namespace ViewerMessages {
constexpr quint16 kVersion = 1;

enum class Type : quint8 {
    // viewer to service
    Attach = 0x01,
    Open = 0x02,
    Close = 0x03,
    Settings = 0x04,
    Keys = 0x05,
    // service to viewer
    Welcome = 0x81,
    Refused = 0x82,
    Chunk = 0x83,
    Event = 0x84,
    Health = 0x85,
    Alarm = 0x86,
    Port = 0x87,
    Reply = 0x88,
};

// The first frame of a viewer. run and after: the run and the last chunk number it has shown,
// 0 and 0 on a first attach; the service sends what it holds after that.
struct Attach
{
    quint16 version = kVersion;
    quint64 run = 0;
    quint64 after = 0;
};

// What channel 1's settings dialog sets, and what the service shows of it.
struct PortChoice
{
    quint16 commPort = 1;
    QString settings;       // "9600,N,8,1"
    quint8 handshaking = 0; // 0 none, 1 XON/XOFF, 2 RTS, 3 both
    bool echo = false;
    bool openAtStart = false;
    qint32 alarmMinutes = 0;
    bool operator==(const PortChoice &) const = default;
};

struct Open { quint32 request = 0; };
struct Close { quint32 request = 0; };
struct Settings { quint32 request = 0; PortChoice choice; };
// Typed text, sent out of the port a key at a time, as the box sends a key.
struct Keys { quint32 request = 0; QString text; };

// The answer to an Attach: the run (new each start of the service), the oldest chunk number
// still held and the number the next new chunk gets; the folder its day files go to, which
// the viewer's past days' window reads.
struct Welcome
{
    quint16 version = kVersion;
    quint64 run = 0;
    quint64 first = 0;
    quint64 next = 0;
    QString captureFolder;
};
// The service will not serve this viewer; the socket closes after it.
struct Refused { QString text; };

enum class ChunkKind : quint8 { Received = 0, Echo = 1 };
// A piece of what the box shows: received bytes as the port gave them, or typed keys echoed.
struct Chunk
{
    quint64 number = 0;
    ChunkKind kind = ChunkKind::Received;
    QByteArray bytes;
};

enum class EventKind : quint8 { Event = 0, Error = 1, Status = 2 };
// A port notification's event or error text, or the status line's words (empty puts it back).
struct Event
{
    EventKind kind = EventKind::Event;
    QString text;
};

// What the capture panel shows.
struct Health
{
    quint8 tone = 0; // CaptureMonitor::Tone: 0 good, 1 notice, 2 off, 3 warning, 4 alarm
    QString state;
    QString counts;
    QString lastRecord;
    QString toolTip;
    bool alarmRaised = false;
    bool operator==(const Health &) const = default;
};

// An alarm raised or cleared, as the desktop notification says it.
struct Alarm
{
    bool raises = true;
    QString name;    // the alert command's word: "quiet-line"...
    QString summary;
    QString detail;
};

// The port as the connection label and the settings dialog show it.
struct Port
{
    bool open = false;
    bool capturing = false;
    QString device;
    PortChoice choice;
    bool operator==(const Port &) const = default;
};

// The end of a request: ok, or the message the window would show.
struct Reply
{
    quint32 request = 0;
    bool ok = true;
    QString text;
};

using Message = std::variant<Attach, Open, Close, Settings, Keys, Welcome, Refused, Chunk, Event, Health, Alarm, Port, Reply>;

QByteArray encode(const Message &message);
// The message of a payload; none when it is unknown, short or has bytes left over (why says which).
std::optional<Message> decode(const QByteArray &payload, QString *why = nullptr);
}
