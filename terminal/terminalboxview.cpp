// The terminal box's rows: laid out for its width, kept in view, and repainted
// once per pass of the event loop with what changed.
#include "terminalboxprivate.h"

#include "terminalboxaccessible.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>

namespace {
constexpr int Margin = TerminalPainter::Margin; // pixels
}

// Changes the text and tells each part that tracks positions, but leaves the caret and selection
// as numbers. The caller moves them afterwards, as apply() does with caretAfter.
void TerminalBox::Private::edit(int position, int removed, QStringView inserted)
{
    if (removed == 0 && inserted.isEmpty())
        return;
    const bool tell = QAccessible::isActive();
    // Copied before replace(), after which these characters are gone, and only when an
    // accessibility client will be told of them.
    const QString removedText = tell ? buffer.text().mid(position, removed) : QString();
    const TextBuffer::LineChange change = editor.replace(position, removed, inserted);
    follow.edited(position, removed, int(inserted.size()));
    layout.follow(change);
    planner.edited(position);
    follow.caretMayHaveLeftView();
    scheduleRefresh();
    if (tell)
        TerminalBoxAccessible::notifyEdit(q, position, removedText, inserted);
    Q_EMIT q->textChanged();
}

void TerminalBox::Private::syncWidth()
{
    layout.setWidth(q->viewport()->width() - 2 * Margin);
}

int TerminalBox::Private::rowsInView() const
{
    // Counts whole rows: 100 pixels between the margins with 16-pixel lines give 6. Never below 1,
    // so paging still moves in a very low view.
    return std::max(1, int((q->viewport()->height() - 2 * Margin) / metrics.lineHeight()));
}

void TerminalBox::Private::scheduleRefresh()
{
    if (const int delay = planner.schedule(); delay >= 0) // milliseconds
        frameTimer.start(delay);
}

// True when the text overflows the view, the bar is at its end, nothing is selected and the last
// row is empty, as after a final line break.
bool TerminalBox::Private::bottomIsBlankEnd() const
{
    const QScrollBar *bar = q->verticalScrollBar();
    const int rows = layout.rowCount();
    if (rows <= rowsInView() || bar->value() != bar->maximum() || editor.selEnd() > selStart())
        return false;
    const WrapLayout::Row last = layout.row(buffer, rows - 1);
    return last.start == last.end && last.end == buffer.length();
}

QRect TerminalBox::Private::rowRect(int row) const
{
    const int height = int(metrics.lineHeight());
    const int top = Margin + (row - q->verticalScrollBar()->value()) * height;
    // A row above the view gets a negative top; refresh() cuts its region to the viewport.
    return QRect(0, top, q->viewport()->width(), height);
}

QRect TerminalBox::Private::tailRect(int position) const
{
    const int index = layout.rowOf(buffer, position);
    const QRect r = rowRect(index);
    const int x = Margin + int(painter.xInRow(layout.row(buffer, index), position)) - 2; // pixels of overhang
    return QRect(std::max(0, x), r.top(), r.width(), r.height());
}

QRegion TerminalBox::Private::caretRegion(int position) const
{
    const QRect r = tailRect(position);
    // The caret is 1 pixel wide and may stand at a fraction: at 21.6 the strip covers pixels 19 to
    // 23, margin aside.
    QRegion region(QRect(r.left(), r.top(), 5, r.height()));
    // At a wrap point the caret may have been drawn at the end of the row before.
    const int index = layout.rowOf(buffer, position);
    const WrapLayout::Row row = layout.row(buffer, index);
    if (index > 0 && position == row.start) {
        const WrapLayout::Row previous = layout.row(buffer, index - 1);
        // If a line exactly fills a row ending at 80, a caret at 80 is drawn at that row's end.
        // One more character wraps the line and makes 80 the next row's start, so the old mark
        // must be repainted too. A row of another line never showed this position.
        if (previous.line == row.line) {
            const int x = Margin + int(painter.xInRow(previous, previous.end)) - 2; // pixels of overhang
            region += QRect(std::max(0, x), rowRect(index - 1).top(), 5, r.height());
        }
    }
    return region;
}

RepaintPlanner::View TerminalBox::Private::currentView() const
{
    RepaintPlanner::View view;
    view.rows = layout.rowCount();
    view.length = buffer.length();
    view.caret = editor.active();
    view.caretShown = q->hasFocus() && caretShown;
    view.selFrom = selStart();
    view.selTo = editor.selEnd();
    view.blankEndAtBottom = bottomIsBlankEnd();
    return view;
}

void TerminalBox::Private::refresh()
{
    planner.refreshStarted();
    if (!q->isVisible())
        return;
    // Comes before the plan, which needs current row numbers and the final scroll position.
    ensureLayout();
    const RepaintPlanner::Plan plan = planner.take(currentView(), [this](int position) { return layout.rowOf(buffer, position); });
    // Painted here and now: this runs from the frame timer or straight after a chunk,
    // and a posted update would cost one more pass of the event loop.
    QWidget *view = q->viewport();
    if (plan.everything) {
        view->repaint();
        return;
    }
    QRegion dirty;
    // Whole rows: one rectangle keeps the paint on the painter's plain fast paths.
    if (plan.rows())
        dirty += rowRect(plan.firstRow).united(rowRect(plan.lastRow));
    if (plan.caret) {
        dirty += caretRegion(plan.oldCaret);
        dirty += caretRegion(plan.newCaret);
    }
    dirty &= view->rect();
    if (!dirty.isEmpty())
        view->repaint(dirty);
}

void TerminalBox::Private::ensureLayout(Scroller during)
{
    syncWidth();
    layout.update(buffer, metrics);
    TerminalScrollBar *bar = scrollBar;
    const int page = rowsInView();
    const Scroller before = scroller;
    // Set before the bar is touched, since its value can change within setRange() as well as
    // setValue(), and put back at the end so that later scrolling counts as the user's.
    scroller = during;
    bar->holdRepaints();
    // With 100 rows and a page of 24 the range is 0 to 76. It is set before the value, which the
    // bar would otherwise clamp to the old range.
    bar->setRange(0, std::max(0, layout.rowCount() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    // The held view is restored first, because the caret step below starts from the bar's value.
    // The anchor is a text position, capped in case the text is now shorter.
    if (follow.takeAnchorMoved())
        bar->setValue(layout.rowOf(buffer, std::min(follow.anchor(), buffer.length())));
    const ViewFollow::CaretRequest caret = follow.takeCaretRequest();
    if (follow.bringsView(caret)) {
        const int top = ViewFollow::topShowing(layout.rowOf(buffer, editor.active()), bar->value(), page);
        if (top != bar->value())
            bar->setValue(top);
    }
    // Runs once the bar is final, as noteView() reads where it stands.
    if (caret == ViewFollow::CaretRequest::ForUser)
        noteView();
    bar->releaseRepaints();
    scroller = before;
}

void TerminalBox::Private::noteView()
{
    const QScrollBar *bar = q->verticalScrollBar();
    if (layout.rowCount() == 0) {
        follow.resume();
        return;
    }
    const int top = std::clamp(bar->value(), 0, layout.rowCount() - 1);
    // The top row is kept as a text position, not a row number, so it still names the same text
    // after a new width wraps the rows differently.
    follow.viewMoved(bar->value() >= bar->maximum(), layout.row(buffer, top).start);
}

void TerminalBox::Private::requestCaretInView(bool byUser)
{
    // Only noted here; ensureLayout() takes the request and scrolls once the rows are up to date.
    follow.caretMoved(byUser);
    scheduleRefresh();
}

void TerminalBox::Private::clear()
{
    q->setText(QString());
}

void TerminalBox::Private::restartBlink()
{
    caretShown = true;
    if (q->hasFocus()) {
        // The flash time covers a full cycle, so 1000 gives 500 lit and 500 dark. At zero the
        // timer stops and the caret stays lit, as set above.
        const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2; // milliseconds
        if (period > 0)
            blink.start(period);
        else
            blink.stop();
    }
    scheduleRefresh();
}
