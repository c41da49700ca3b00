#pragma once

#include <QObject>

#include <cstdint>
#include <vector>

class TerminalBox;

// Watches channel 1's box from inside the window's process: when the window had handled
// each chunk (its text in the box), and when each paint of the box's viewport began and
// when the pass of the event loop that ran it ended (its pixels flushed to the display).
// A paint shows a chunk when it began after the chunk's text went in.
class BoxWatch : public QObject
{
public:
    explicit BoxWatch(TerminalBox &box);

    // Called after the window handled a chunk of `bytes`.
    void chunkHandled(std::int64_t bytes);
    // The measured stretch starts: bytes count from here.
    void restart();
    std::int64_t bytes() const { return m_bytes; }

    struct Seen
    {
        std::int64_t handledNs = -1;    // the chunk holding the byte was handled
        std::int64_t paintNs = -1;      // the first paint after it began
        std::int64_t paintedNs = -1;    // the pass of that paint ended
    };
    // When the byte before offset `end` of the measured stretch reached the box.
    Seen seen(std::int64_t end) const;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    struct Chunk
    {
        std::int64_t ns = 0;
        std::int64_t end = 0; // bytes of the stretch through this chunk
        std::uint64_t texts = 0;
    };
    struct Paint
    {
        std::int64_t ns = 0;
        std::int64_t passEndNs = -1;
        std::uint64_t texts = 0;
    };

    std::vector<Chunk> m_chunks;
    std::vector<Paint> m_paints;
    std::uint64_t m_texts = 0; // changes of the box's text so far
    std::int64_t m_bytes = 0;
    bool m_paintInPass = false;
};
