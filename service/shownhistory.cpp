#include "shownhistory.h"

QList<ViewerMessages::Chunk> ShownHistory::add(ViewerMessages::ChunkKind kind, const QByteArray &bytes)
{
    QList<ViewerMessages::Chunk> added;
    for (qsizetype at = 0; at < bytes.size(); at += kPieceBytes) {
        const ViewerMessages::Chunk piece { .number = m_next++, .kind = kind, .bytes = bytes.mid(at, kPieceBytes) };
        m_pieces.push_back(piece);
        m_bytes += piece.bytes.size();
        added.append(piece);
    }
    // The newest piece stays whatever its size; older ones go once the box would have trimmed them.
    while (m_pieces.size() > 1 && m_bytes - m_pieces.front().bytes.size() >= kHeldBytes) {
        m_bytes -= m_pieces.front().bytes.size();
        m_pieces.pop_front();
    }
    return added;
}

QList<ViewerMessages::Chunk> ShownHistory::after(quint64 number) const
{
    QList<ViewerMessages::Chunk> held;
    for (const ViewerMessages::Chunk &piece : m_pieces) {
        if (piece.number > number)
            held.append(piece);
    }
    return held;
}
