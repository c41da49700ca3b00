#pragma once

#include <QElapsedTimer>

#include <algorithm>
#include <climits>
#include <functional>

// What of the box to paint again, worked out once a frame from what changed since
// the last paint. It knows rows and text positions only: the box turns a plan into
// pixels, so the rules can be driven without a widget.
class RepaintPlanner
{
public:
    static constexpr qint64 FrameInterval = 16; // milliseconds

    // The box when a refresh is worked out.
    struct View
    {
        int rows = 0;   // rows of text the layout holds
        int length = 0; // characters of text
        int caret = 0;
        bool caretShown = false;
        int selFrom = 0;
        int selTo = 0;
        // The view's bottom row shows the empty line after the last line break, the
        // box being full and following the end (see BottomRow).
        bool blankEndAtBottom = false;
    };

    struct Plan
    {
        bool everything = false;
        // Whole rows to paint again, none when lastRow < firstRow.
        int firstRow = 0;
        int lastRow = -1;
        // The caret's cells, where it was painted and where it is now.
        bool caret = false;
        int oldCaret = 0;
        int newCaret = 0;

        bool rows() const { return lastRow >= firstRow; }
        bool operator==(const Plan &) const = default;
    };

    // Scheduling: at most one refresh a frame.
    bool pending() const { return m_pending; }
    // Notes that a refresh is wanted. Returns the milliseconds to wait for it, or -1
    // when one is on its way already: none after a quiet spell, else a frame.
    int schedule();
    // A frame has passed since the last refresh.
    bool frameDue() const { return !m_lastRefresh.isValid() || m_lastRefresh.elapsed() >= FrameInterval; }
    // The refresh has begun: what is noted from here on waits for the next one.
    void refreshStarted();

    // Colours, font, size, a scroll during a paint: the whole view.
    void everythingChanged() { m_everything = true; }
    // Text changed from this position on.
    void edited(int position) { m_changedFrom = std::min(m_changedFrom, position); }
    // The rows scrolled by whole rows outside a paint. Returns whether the bottom row
    // and the strip below it keep their pixels: so when the bottom row was the blank
    // end when last refreshed and still is. Asked only then.
    template<typename BlankEndNow>
    bool scrolled(BlankEndNow blankEndNow)
    {
        m_bottom = m_bottom != BottomRow::Other && blankEndNow() ? BottomRow::KeptThroughScroll : BottomRow::Other;
        return m_bottom == BottomRow::KeptThroughScroll;
    }

    // What to paint for the view as it stands, with `rowOf` giving the row of a text
    // position; starts a new round from it.
    Plan take(const View &now, const std::function<int(int)> &rowOf);
    // What a paint showed of the caret and the selection.
    void painted(int caret, bool caretShown, int selFrom, int selTo);

private:
    // Records end in a line break, so a full box following the end shows the empty
    // line after it at the bottom. What scrolls in above it leaves that row and the
    // strip below it as they are: neither the scroll nor the refresh touches them,
    // which halves what a record repaints.
    enum class BottomRow {
        Other,
        BlankEnd,          // when last refreshed
        KeptThroughScroll, // and the scroll since left it where it was
    };

    bool m_pending = false;
    QElapsedTimer m_lastRefresh;
    bool m_everything = true;
    int m_changedFrom = INT_MAX; // first position edited since the last refresh
    int m_refreshedRows = 0;     // rows of text when the last refresh was worked out
    BottomRow m_bottom = BottomRow::Other;
    // What the last paint showed.
    int m_paintedCaret = 0;
    bool m_paintedCaretShown = false;
    int m_paintedSelFrom = 0;
    int m_paintedSelTo = 0;
};
