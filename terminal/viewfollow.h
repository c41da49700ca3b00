#pragma once

#include <algorithm>

// Whether the box's view follows the end of its text. It does until the user moves
// the view away from the bottom; from then on it holds the text it shows (kept as
// the position of its top row, carried across edits before it, such as the trim
// of the box's head) until the user brings it back to the bottom or resumes.
// It also keeps the caret's requests to be brought into view: new data moves the
// caret to the end, and a held view stays where it is for that; the user's own
// moves bring the view along.
class ViewFollow
{
public:
    enum class CaretRequest { None, ForData, ForUser };

    // The caret moved (or is to be shown again) and goes into view at the next layout;
    // the last move decides whose it is.
    void caretMoved(bool byUser) { m_caret = byUser ? Caret::WantedByUser : Caret::Wanted; }
    // An edit or the user's scroll came since the caret was brought into view.
    void caretMayHaveLeftView()
    {
        if (m_caret == Caret::InView)
            m_caret = Caret::Unknown;
    }
    // The caret was brought into view and nothing has moved it or the rows since: a
    // repeated move to the same place needs no refresh (an idle polling loop repeats
    // it on every pass and must not be woken by it).
    bool caretInView() const { return m_caret == Caret::InView; }
    // At the layout: the request waiting, if any, which is then done.
    CaretRequest takeCaretRequest()
    {
        const CaretRequest request = m_caret == Caret::WantedByUser ? CaretRequest::ForUser
            : m_caret == Caret::Wanted                            ? CaretRequest::ForData
                                                                  : CaretRequest::None;
        if (request != CaretRequest::None)
            m_caret = Caret::InView;
        return request;
    }
    // Whether the view goes to the caret for the request.
    bool bringsView(CaretRequest request) const
    {
        return request == CaretRequest::ForUser || (request == CaretRequest::ForData && !m_holding);
    }
    // The top row of a view `page` rows high that shows `row`, scrolled as little as
    // may be from `top`.
    static int topShowing(int row, int top, int page)
    {
        if (row < top)
            return row;
        return row >= top + page ? row - page + 1 : top;
    }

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
    enum class Caret {
        InView,       // brought into view, and nothing has moved it or the rows since
        Unknown,      // an edit or the user's scroll came since
        Wanted,       // to be brought into view for new data
        WantedByUser, // to be brought into view for the user's own move
    };

    Caret m_caret = Caret::Unknown;
    bool m_holding = false;
    bool m_anchorMoved = false;
    int m_anchor = 0;
};
