#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <deque>

// Bytes of several sources in the order they came, cut so that no chunk holds bytes
// of two sources: what a source sends while it is the last to have sent joins its
// chunk, anything else starts a new one.
class ChunkQueue
{
public:
    void append(quint64 source, const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        if (!m_chunks.empty() && m_chunks.back().source == source)
            m_chunks.back().bytes += bytes;
        else
            m_chunks.push_back({ source, bytes });
    }
    qint64 frontSize() const { return m_chunks.empty() ? 0 : m_chunks.front().bytes.size(); }
    QByteArray peekFront(qint64 maxBytes) const { return m_chunks.empty() ? QByteArray() : m_chunks.front().bytes.left(maxBytes); }
    QByteArray takeFront()
    {
        if (m_chunks.empty())
            return {};
        QByteArray out = std::move(m_chunks.front().bytes);
        m_chunks.pop_front();
        return out;
    }
    void clear() { m_chunks.clear(); }

private:
    struct Chunk
    {
        quint64 source = 0;
        QByteArray bytes;
    };
    std::deque<Chunk> m_chunks;
};
