#include "terminalbox.h"

#include "keycodes.h"
#include "terminalboxaccessible.h"
#include "terminalboxprivate.h"
#include "terminalfont.h"

#include <QEvent>
#include <QInputMethodEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace {
constexpr int Margin = TerminalPainter::Margin; // pixels
}

TerminalBox::TerminalBox(QWidget *parent)
    : QAbstractScrollArea(parent)
    , d(std::make_unique<Private>(this))
{
    d->scrollBar = new TerminalScrollBar(this);
    setVerticalScrollBar(d->scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area answers each range change with a queued call that only shows or
    // hides bars; ours are fixed, and a new row changes the range with every record.
    QObject::disconnect(d->scrollBar, SIGNAL(rangeChanged(int,int)), this, SLOT(_q_showOrHideScrollBars()));
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    setFont(TerminalFont::face());
    d->metrics.setFont(font());
    d->textColor = palette().color(QPalette::Text);
    d->baseColor = palette().color(QPalette::Base);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    d->frameTimer.setSingleShot(true);
    d->frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&d->frameTimer, &QTimer::timeout, this, [this] { d->refresh(); });
    connect(&d->blink, &QTimer::timeout, this, [this] {
        d->caretShown = !d->caretShown;
        d->scheduleRefresh();
    });
    TerminalBoxAccessible::install();
}

TerminalBox::~TerminalBox() = default;

QString TerminalBox::text() const
{
    return d->buffer.text();
}

int TerminalBox::length() const
{
    return d->buffer.length();
}

void TerminalBox::setText(const QString &text)
{
    if (text.isSharedWith(d->buffer.text())) {
        // The same text again: only the caret goes back to the start.
        d->moveTo(0, false);
        return;
    }
    d->edit(0, d->buffer.length(), text);
    d->editor.select(0, 0);
    // A new text: the view starts from its top and follows from there.
    d->follow.resume();
    d->requestCaretInView();
}

int TerminalBox::cursorPosition() const
{
    return d->selStart();
}

void TerminalBox::setCursorPosition(int position)
{
    d->moveTo(position, false);
}

int TerminalBox::selectionLength() const
{
    return d->selLength();
}

void TerminalBox::setSelectionLength(int length)
{
    const int start = d->selStart();
    d->editor.select(start, start + std::clamp(length, 0, d->buffer.length() - start));
    d->scheduleRefresh();
}

QString TerminalBox::selectedText() const
{
    return d->editor.selectedText();
}

void TerminalBox::replaceSelection(const QString &text)
{
    // Nothing replaced by nothing: no edit, no refresh (an idle poll does this).
    if (text.isEmpty() && d->selLength() == 0)
        return;
    const int start = d->selStart();
    d->edit(start, d->selLength(), text);
    d->editor.select(start + int(text.size()), start + int(text.size()));
    d->scheduleRefresh();
}

QColor TerminalBox::textColor() const
{
    return d->textColor;
}

void TerminalBox::setTextColor(const QColor &color)
{
    d->textColor = color;
    d->repaintEverything();
}

QColor TerminalBox::baseColor() const
{
    return d->baseColor;
}

void TerminalBox::setBaseColor(const QColor &color)
{
    d->baseColor = color;
    d->repaintEverything();
}

void TerminalBox::setKeyPressHook(KeyPressHook hook)
{
    d->hook = std::move(hook);
}

void TerminalBox::setLineOpen(LineOpen check)
{
    d->lineOpen = std::move(check);
}

bool TerminalBox::followsEnd() const
{
    return !d->follow.holding();
}

void TerminalBox::clear()
{
    d->clear();
}

void TerminalBox::copy() const
{
    d->copy();
}

void TerminalBox::cut()
{
    d->cut();
}

void TerminalBox::paste()
{
    d->paste();
}

void TerminalBox::selectAll()
{
    d->selectAll();
}

QRect TerminalBox::characterRect(int position) const
{
    position = std::clamp(position, 0, d->buffer.length());
    d->ensureLayout();
    const int index = d->layout.rowOf(d->buffer, position);
    const WrapLayout::Row row = d->layout.row(d->buffer, index);
    const qreal x = Margin + d->painter.xInRow(row, position);
    const qreal w = position < row.end
        ? d->metrics.advance(d->buffer.text().constData() + row.start, position - row.start, row.end - row.start)
        : d->metrics.cellWidth();
    const qreal y = Margin + (index - verticalScrollBar()->value()) * d->metrics.lineHeight();
    return QRectF(x, y, w, d->metrics.lineHeight()).toAlignedRect();
}

int TerminalBox::positionAt(const QPoint &point) const
{
    return d->positionAt(point);
}

void TerminalBox::paintEvent(QPaintEvent *event)
{
    d->ensureLayout(Private::Scroller::LayoutInPaint);
    const QPalette pal = palette();
    const TerminalPainter::Colors colors{ d->textColor, d->baseColor, pal.color(QPalette::Highlight),
                                          pal.color(QPalette::HighlightedText) };
    const bool caretVisible = hasFocus() && d->caretShown;
    QPainter painter(viewport());
    d->painter.paint(painter, event->region(), verticalScrollBar()->value(), colors, caretVisible);
    d->planner.painted(d->editor.active(), caretVisible, d->selStart(), d->editor.selEnd());
}

void TerminalBox::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    d->planner.everythingChanged();
    d->requestCaretInView();
}

void TerminalBox::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    d->restartBlink();
}

void TerminalBox::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    d->blink.stop();
    d->dragging = false;
    d->scheduleRefresh();
}

void TerminalBox::scrollContentsBy(int, int dy)
{
    if (d->scroller == Private::Scroller::User) {
        d->follow.caretMayHaveLeftView();
        d->noteView();
    }
    // Rows keep their pixels when the box scrolls by whole rows; refresh() paints what
    // changed. While painting, the paint in progress already uses the new position.
    if (d->scroller == Private::Scroller::LayoutInPaint) {
        d->repaintEverything();
        return;
    }
    // Below the top margin only, so that no glyph pixels move into it; above a blank
    // bottom row that stays blank, so that it and the strip below need no repaint.
    const int height = int(d->metrics.lineHeight());
    const bool keepBottom = d->planner.scrolled([this] { return d->bottomIsBlankEnd(); });
    const int bottom = keepBottom ? Margin + (d->rowsInView() - 1) * height : viewport()->height();
    viewport()->scroll(0, dy * height, QRect(0, Margin, viewport()->width(), std::max(0, bottom - Margin)));
}

bool TerminalBox::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
        d->metrics.setFont(font());
        d->layout.invalidateAll();
        d->planner.everythingChanged();
        d->requestCaretInView();
        break;
    case QEvent::ShortcutOverride: {
        // Keys the box acts on must reach it, not a shortcut of the window.
        auto *key = static_cast<QKeyEvent *>(event);
        if (KeyCodes::overridesShortcut(*key, d->selLength() > 0, d->typingGoesOut())) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
        // Tab would move the focus before the box sees it.
        if (d->typingGoesOut() && KeyCodes::controlCode(*static_cast<QKeyEvent *>(event)) != 0) {
            keyPressEvent(static_cast<QKeyEvent *>(event));
            return true;
        }
        break;
    case QEvent::InputMethod: {
        auto *im = static_cast<QInputMethodEvent *>(event);
        for (QChar c : im->commitString())
            d->typeCode(c.unicode());
        event->accept();
        return true;
    }
    default:
        break;
    }
    return QAbstractScrollArea::event(event);
}

bool TerminalBox::refreshPending() const
{
    return d->planner.pending();
}

void TerminalBox::paintPending()
{
    if (!d->planner.pending() || !d->planner.frameDue())
        return;
    d->frameTimer.stop();
    d->refresh();
}
