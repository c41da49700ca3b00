#pragma once

#include "viewermessages.h"

#include <QList>

#include <deque>

// The numbered pieces of what channel 1's box would show, the newest as many as a terminal
// box holds: a viewer that attaches gets them, one that comes back gets those it has not had.
class ShownHistory
{
public:
    static constexpr qsizetype kHeldBytes = 16000; // characters: the box's cap, one byte each
    static constexpr qsizetype kPieceBytes = 4096; // a longer chunk travels in pieces

    // Numbers the bytes (in pieces) and holds them; the pieces, to be sent to every viewer.
    QList<ViewerMessages::Chunk> add(ViewerMessages::ChunkKind kind, const QByteArray &bytes);
    // What is held after the given number, oldest first.
    QList<ViewerMessages::Chunk> after(quint64 number) const;
    // The oldest number held (the next one when nothing is), and the next one to be given.
    quint64 first() const { return m_pieces.empty() ? m_next : m_pieces.front().number; }
    quint64 next() const { return m_next; }

private:
    std::deque<ViewerMessages::Chunk> m_pieces;
    qsizetype m_bytes = 0;
    quint64 m_next = 1;
};
