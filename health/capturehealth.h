#pragma once

#include "capturelog.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// Where the capturing channel's link stands: one phase, as the button, the port and the
// receive mode make it.
enum class LinkPhase {
    Closed,         // the button says closed
    OpenRetrying,   // closed, and an unattended open is tried again
    Capturing,      // open, event-driven: every chunk is captured
    Polling,        // open in polling mode: shown, not captured
    DeviceGone,     // open, but the device went away and is retried
    ClosedByCancel, // open by the button, the port closed by Cancel on an error prompt
};

// The capturing channel and its capture as the window's clock tick finds them.
struct HealthReading
{
    LinkPhase link = LinkPhase::Closed;
    // The port is open and hands out what comes.
    bool listening() const { return link == LinkPhase::Capturing || link == LinkPhase::Polling; }
    // The device is not there: it went, or an unattended open cannot find it.
    bool deviceMissing() const { return link == LinkPhase::DeviceGone || link == LinkPhase::OpenRetrying; }
    QString device;            // the device a removal names
    qint64 bytesIn = 0;        // bytes the port handed out since start, in either mode
    QString dayFile;           // the file the name box names
    QString fallbackFile;
    QString fallbackReason;    // why the last chunk went to the fallback file; empty when it did not
    qint64 heldBytes = 0;      // waiting to be written
    QString heldReason;
    qint64 droppedBytes = 0;   // lost at the held limit since start
    QDateTime wall;            // now, as the window's clock says
    qint64 monotonic = 0;      // now, milliseconds on a clock that never jumps
};

// What the day file holds, counted off the window's thread: its records and bytes
// as the Day files window counts them, or why it cannot be read (records -1).
struct DayFileCount
{
    QString path;
    qint64 records = -1;
    qint64 bytes = 0; // bytes
    QString why;
    bool operator==(const DayFileCount &) const = default;
};

// Capture health of the channel that captures: its state in words, today's
// records and bytes and when the last record came. Today's counts are the day
// file's own when it could be counted, else this run's. Chunks are counted as they
// come, which costs two additions; everything else is worked out at the clock
// tick, once a second, so a record costs no clock reading and no text.
class CaptureHealth
{
public:
    enum class State { Capturing, Polling, Closed, ClosedByCancel, DeviceGone, Holding, Dropping };

    // A chunk the capture took, whatever became of it.
    void chunk(CaptureLog::Chunk fate, qint64 bytes)
    {
        ++m_chunks;
        m_chunkBytes += bytes;
        m_lastFate = fate;
    }

    // The clock tick.
    void update(const HealthReading &reading);
    // The day file's count as it came; it counts while it names the file the reading names.
    void setDayFileCount(const DayFileCount &count) { m_fileCount = count; }

    State state() const { return m_state; }
    // The state in words: "Capturing into 122626.txt".
    QString stateText() const;
    // "Today: 42 records, 4,830 bytes": the day file's, else this run's.
    QString countsText() const;
    // "Last record 14:02, 3 min ago", or "No record yet today"
    QString lastRecordText() const;
    // The counts, the last record and what the short texts leave out (paths, reasons): not the state.
    QString details() const;

    // What the texts above are made of: they read the same while this compares equal,
    // so they are built again only when it changes, not at every tick.
    struct TextInputs
    {
        State state = State::Closed;
        CaptureLog::Chunk lastFate = CaptureLog::Chunk::Written;
        QString dayFile;
        QString fallbackFile;
        QString fallbackReason;
        QString device;
        QString heldReason;
        LinkPhase link = LinkPhase::Closed;
        qint64 heldBytes = 0;
        qint64 droppedBytes = 0;
        qint64 droppedAtStreak = 0;
        qint64 recordsToday = 0;
        qint64 bytesToday = 0;
        DayFileCount fileCount;
        QDateTime lastRecordWall;
        bool lastRecordToday = false;
        qint64 agoStep = 0;  // HealthTexts::agoStep of the time since the last record
        qint64 goneStep = 0; // HealthTexts::durationStep of goneFor(), while the device is gone
        bool operator==(const TextInputs &) const = default;
    };
    TextInputs textInputs() const;

    // This run's, today.
    qint64 recordsToday() const { return m_recordsToday; }
    qint64 bytesToday() const { return m_bytesToday; }
    // The day file's count is the one shown: it names today's file and it could be read.
    bool dayFileCounted() const;
    bool hasRecordToday() const { return m_lastRecordWall.isValid(); }

    // Milliseconds since something last arrived, or the channel opened, whichever
    // is later; 0 while the channel is not open on its device.
    qint64 quietFor() const;
    // Milliseconds the device has been gone, or an unattended open has been
    // failing; 0 when neither.
    qint64 goneFor() const;
    // Since the last record, in minutes.
    qint64 minutesSinceRecord() const;
    const HealthReading &reading() const { return m_reading; }

private:
    State evaluate() const;
    void newDay();
    QString fallbackText() const;

    // Counted per chunk.
    qint64 m_chunks = 0;
    qint64 m_chunkBytes = 0;
    CaptureLog::Chunk m_lastFate = CaptureLog::Chunk::Written;

    // As at the last tick.
    HealthReading m_reading;
    State m_state = State::Closed;
    qint64 m_chunksSeen = 0;
    qint64 m_chunkBytesSeen = 0;
    qint64 m_bytesInSeen = 0;
    qint64 m_recordsToday = 0;
    qint64 m_bytesToday = 0;
    DayFileCount m_fileCount;
    QDateTime m_lastRecordWall;
    qint64 m_lastRecordAt = 0;   // monotonic milliseconds
    qint64 m_quietSince = -1;    // monotonic milliseconds; -1 while not listening
    qint64 m_goneSince = -1;     // monotonic milliseconds; -1 while the device is there
    qint64 m_droppedAtStreak = 0; // dropped bytes when the current holding streak began
    bool m_holding = false;
    bool m_started = false;
};
