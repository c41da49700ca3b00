#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>

// Records (chunk + CR LF) waiting after a failed write, in arrival order. Taking
// one in costs only its own bytes: records are packed into blocks that are filled
// in place, so no held record is copied again when another joins. Memory is
// bounded: a record that would take the held memory past the cap is not kept but
// counted, so the loss can be said, and so is every record after it until the
// held ones have been written.
class HeldChunks
{
public:
    static constexpr qint64 kDefaultCap = qint64(64) << 20; // bytes
    // What ends every record in the files.
    static constexpr char kLineBreak[] = "\r\n";
    static constexpr qint64 kLineBreakSize = 2; // bytes

    explicit HeldChunks(qint64 capBytes = kDefaultCap) : m_cap(capBytes) {}

    // Holds the record of the chunk (its bytes, then CR LF) less its first
    // `alreadyWritten` bytes, which reached a file. False when it would pass the
    // cap; it is then counted as dropped.
    bool hold(const QByteArray &chunk, qint64 alreadyWritten = 0);

    bool isEmpty() const { return m_bytes == 0; }
    qint64 bytes() const { return m_bytes; }
    // Records not yet wholly written.
    qsizetype records() const { return qsizetype(m_recordEnds.size()); }
    qint64 droppedRecords() const { return m_droppedRecords; }
    qint64 droppedBytes() const { return m_droppedBytes; }
    qint64 cap() const { return m_cap; }
    // A lower cap applies to the records that come from now on.
    void setCap(qint64 capBytes) { m_cap = capBytes; }

    // The held bytes in order, as pieces of at most one block each.
    template<typename Visit> // bool visit(const char *data, qint64 size): false stops
    void forEachPiece(Visit visit) const
    {
        bool first = true;
        for (const QByteArray &block : m_blocks) {
            const qint64 skip = first ? m_frontOffset : 0;
            first = false;
            if (!visit(block.constData() + skip, qint64(block.size()) - skip))
                return;
        }
    }
    // The first `count` held bytes reached a file: they are let go.
    void release(qint64 count);

private:
    void append(const char *data, qint64 size);

    static constexpr qsizetype kBlock = 64 << 10; // bytes
    qint64 m_cap;
    std::deque<QByteArray> m_blocks;
    qint64 m_frontOffset = 0; // bytes of the first block already written
    qint64 m_bytes = 0;
    // Where each held record ends, counted from the start of the stream.
    std::deque<qint64> m_recordEnds;
    qint64 m_streamEnd = 0;   // stream position after the last held byte
    bool m_dropping = false;
    qint64 m_droppedRecords = 0;
    qint64 m_droppedBytes = 0;
};
