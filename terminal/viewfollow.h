#pragma once

#include <algorithm>

// Whether the box's view follows the end of its text. It does until the user moves
// the view away from the bottom; from then on it holds the text it shows (kept as
// the position of its top row, carried across edits before it, such as the trim
// of the box's head) until the user brings it back to the bottom or resumes.
class ViewFollow
{
public:
    bool holding() const { return m_holding; }
    // The text position the top row of a held view starts at.
    int anchor() const { return m_anchor; }
    // True once after an edit moved the anchor, so the view must be placed again.
    bool takeAnchorMoved()
    {
        const bool moved = m_anchorMoved;
        m_anchorMoved = false;
        return moved && m_holding;
    }

    // The user moved the view (scroll bar, wheel, keys, a click).
    void viewMoved(bool atBottom, int topPosition)
    {
        m_holding = !atBottom;
        m_anchor = topPosition;
        m_anchorMoved = false;
    }
    // End, Ctrl+End, Clear: follow the end again.
    void resume()
    {
        m_holding = false;
        m_anchorMoved = false;
    }
    // removed characters at position gave way to inserted ones.
    void edited(int position, int removed, int inserted)
    {
        if (!m_holding || position >= m_anchor)
            return;
        // An edit across the anchor leaves it where the edit's text ends.
        m_anchor = std::max(position + inserted, m_anchor - removed + inserted);
        m_anchorMoved = true;
    }

private:
    bool m_holding = false;
    bool m_anchorMoved = false;
    int m_anchor = 0;
};
