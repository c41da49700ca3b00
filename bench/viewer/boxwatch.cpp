#include "boxwatch.h"

#include "procstats.h"
#include "terminalbox.h"

#include <QAbstractEventDispatcher>
#include <QEvent>

#include <algorithm>

BoxWatch::BoxWatch(TerminalBox &box)
{
    // Room for a long run, so that growing the lists does not land inside a measured pass.
    m_chunks.reserve(1 << 16);
    m_paints.reserve(1 << 16);
    connect(&box, &TerminalBox::textChanged, this, [this] { ++m_texts; });
    box.viewport()->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
        if (!std::exchange(m_paintInPass, false))
            return;
        const std::int64_t now = ProcStats::nowNs();
        for (auto p = m_paints.rbegin(); p != m_paints.rend() && p->passEndNs < 0; ++p)
            p->passEndNs = now;
    });
}

void BoxWatch::chunkHandled(std::int64_t bytes)
{
    m_bytes += bytes;
    m_chunks.push_back({ ProcStats::nowNs(), m_bytes, m_texts });
}

void BoxWatch::restart()
{
    m_bytes = 0;
    m_chunks.clear();
    m_paints.clear();
}

bool BoxWatch::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        m_paints.push_back({ ProcStats::nowNs(), -1, m_texts });
        m_paintInPass = true;
    }
    return false;
}

BoxWatch::Seen BoxWatch::seen(std::int64_t end) const
{
    Seen s;
    const auto chunk = std::lower_bound(m_chunks.begin(), m_chunks.end(), end,
                                        [](const Chunk &c, std::int64_t e) { return c.end < e; });
    if (chunk == m_chunks.end())
        return s;
    s.handledNs = chunk->ns;
    // The paints' text counts only grow: the first that had the chunk's text.
    const auto paint = std::lower_bound(m_paints.begin(), m_paints.end(), chunk->texts,
                                        [](const Paint &p, std::uint64_t t) { return p.texts < t; });
    if (paint == m_paints.end())
        return s;
    s.paintNs = paint->ns;
    s.paintedNs = paint->passEndNs;
    return s;
}
