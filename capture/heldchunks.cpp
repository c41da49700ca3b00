#include "heldchunks.h"

#include <algorithm>

bool HeldChunks::hold(const QByteArray &chunk, qint64 alreadyWritten)
{
    const qint64 size = qint64(chunk.size()) + kLineBreakSize - alreadyWritten;
    if (size <= 0)
        return true;
    // Each record's end position is memory too, so tiny records cannot pass the cap either.
    const qint64 memory = m_bytes + qint64(m_recordEnds.size() + 1) * qint64(sizeof(qint64));
    if (m_bytes == 0)
        m_dropping = false; // nothing waits in front of this one
    // Once one is dropped, so is every later one until the held records are out:
    // what is kept stays one unbroken stretch, and so does what is lost.
    if (m_dropping || memory + size > m_cap) {
        m_dropping = true;
        ++m_droppedRecords;
        m_droppedBytes += size;
        return false;
    }
    if (alreadyWritten < chunk.size()) {
        append(chunk.constData() + alreadyWritten, chunk.size() - alreadyWritten);
        append(kLineBreak, kLineBreakSize);
    } else {
        const qint64 intoBreak = alreadyWritten - chunk.size();
        append(kLineBreak + intoBreak, kLineBreakSize - intoBreak);
    }
    m_recordEnds.push_back(m_streamEnd);
    return true;
}

void HeldChunks::append(const char *data, qint64 size)
{
    if (size <= 0)
        return;
    if (m_blocks.empty() || m_blocks.back().size() + size > std::max<qint64>(kBlock, m_blocks.back().capacity())) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(std::max<qint64>(kBlock, size));
    }
    m_blocks.back().append(data, size);
    m_bytes += size;
    m_streamEnd += size;
}

void HeldChunks::release(qint64 count)
{
    count = std::min(count, m_bytes);
    m_bytes -= count;
    while (count > 0) {
        const qint64 left = qint64(m_blocks.front().size()) - m_frontOffset;
        if (count < left) {
            m_frontOffset += count;
            break;
        }
        count -= left;
        m_blocks.pop_front();
        m_frontOffset = 0;
    }
    if (m_bytes == 0)
        m_dropping = false;
    const qint64 streamStart = m_streamEnd - m_bytes;
    while (!m_recordEnds.empty() && m_recordEnds.front() <= streamStart)
        m_recordEnds.pop_front();
}
