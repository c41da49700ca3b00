#include "repaintplanner.h"

#include <algorithm>

int RepaintPlanner::schedule()
{
    if (m_pending)
        return -1;
    m_pending = true;
    // A stream of chunks must not wait behind a repaint after each one. After a
    // quiet spell the refresh comes on the next pass; otherwise within a frame from
    // now, so that the next chunk of a stream, which paints on arrival once a frame
    // has passed, usually comes first and no pass of the loop is spent on the timer.
    return frameDue() ? 0 : int(FrameInterval);
}

void RepaintPlanner::refreshStarted()
{
    m_pending = false;
    m_lastRefresh.start();
}

RepaintPlanner::Plan RepaintPlanner::take(const View &now, const std::function<int(int)> &rowOf)
{
    Plan plan;
    // A selection is painted whole: one that appears, goes or moves repaints all.
    if (now.selFrom != m_paintedSelFrom || now.selTo != m_paintedSelTo)
        m_everything = m_everything || m_paintedSelTo > m_paintedSelFrom || now.selTo > now.selFrom;
    if (m_everything) {
        plan.everything = true;
    } else {
        if (m_changedFrom != INT_MAX) {
            // Rows before the edit stand; its own row changes from the edit on, and so
            // does every row after it that holds text now or held it before.
            plan.firstRow = rowOf(std::min(m_changedFrom, now.length));
            plan.lastRow = std::max(now.rows, m_refreshedRows) - 1;
            // Left out only while it still is the blank end: a scroll outside a
            // refresh (a key that moved the caret) may come before an edit of it.
            if (m_bottom == BottomRow::KeptThroughScroll && m_refreshedRows <= now.rows && now.blankEndAtBottom)
                --plan.lastRow;
        }
        if (m_paintedCaret != now.caret || m_paintedCaretShown != now.caretShown) {
            plan.caret = true;
            plan.oldCaret = std::min(m_paintedCaret, now.length);
            plan.newCaret = now.caret;
        }
    }
    m_everything = false;
    m_changedFrom = INT_MAX;
    m_refreshedRows = now.rows;
    m_bottom = now.blankEndAtBottom ? BottomRow::BlankEnd : BottomRow::Other;
    return plan;
}

void RepaintPlanner::painted(int caret, bool caretShown, int selFrom, int selTo)
{
    m_paintedCaret = caret;
    m_paintedCaretShown = caretShown;
    m_paintedSelFrom = selFrom;
    m_paintedSelTo = selTo;
}
