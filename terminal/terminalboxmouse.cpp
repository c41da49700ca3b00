// The terminal box's mouse: a click places the caret, a drag or a double click
// selects, and the context menu offers the clipboard.
#include "terminalboxprivate.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>

#include <cmath>

namespace {
constexpr int Margin = TerminalPainter::Margin; // pixels
}

int TerminalBox::Private::positionAt(const QPoint &point)
{
    ensureLayout();
    // Rounds down, not toward zero: 3 pixels above the first row with 16-pixel lines gives row -1
    // relative to the view, not 0. With the bar at 5 that is row 4, so a drag above the view
    // reaches text scrolled out of it.
    const int row = q->verticalScrollBar()->value() + int(std::floor((point.y() - Margin) / metrics.lineHeight()));
    if (row < 0)
        return 0;
    if (row >= layout.rowCount())
        return buffer.length();
    return painter.positionInRow(layout.row(buffer, row), point.x() - Margin);
}

void TerminalBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Cleared here because moveTo() returns early, keeping the old column, when the click lands on
    // the caret.
    d->wantedX = -1;
    d->dragging = true;
    // Without Shift both ends of the selection go to the click, and that anchor is the fixed end
    // of a drag that follows.
    d->userMoveTo(d->positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TerminalBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        d->dragging = false;
}

void TerminalBox::mouseMoveEvent(QMouseEvent *event)
{
    // The release may never have arrived here; a move without the left button ends the drag, so it
    // can't go on selecting.
    if (!d->dragging || !(event->buttons() & Qt::LeftButton)) {
        d->dragging = false;
        return;
    }
    d->userMoveTo(d->positionAt(event->position().toPoint()), true);
}

void TerminalBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int at = d->positionAt(event->position().toPoint());
    const auto [start, end] = d->editor.wordAround(at);
    // Only the anchor moves here. The active end is left for userMoveTo(), which would take the
    // caret as already there and skip the accessibility notice if both were set.
    d->editor.select(start, d->editor.active());
    d->userMoveTo(end, true);
}

void TerminalBox::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copy = menu.addAction(tr("&Copy"), this, [this] { d->copy(); });
    copy->setObjectName(QStringLiteral("actionCopy"));
    copy->setEnabled(d->selLength() > 0);
    QAction *paste = menu.addAction(tr("&Paste"), this, [this] { d->paste(); });
    paste->setObjectName(QStringLiteral("actionPaste"));
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // The clipboard may have no data object at all, hence the null test first.
    paste->setEnabled(mime && mime->hasText());
    menu.addSeparator();
    QAction *all = menu.addAction(tr("Select &All"), this, [this] { d->selectAll(); });
    all->setObjectName(QStringLiteral("actionSelectAll"));
    all->setEnabled(d->buffer.length() > 0);
    QAction *clear = menu.addAction(tr("C&lear"), this, [this] { d->clear(); });
    clear->setObjectName(QStringLiteral("actionClear"));
    clear->setEnabled(d->buffer.length() > 0);
    menu.exec(event->globalPos());
}
