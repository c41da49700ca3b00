#include "terminalbox.h"

#include "charmetrics.h"
#include "keycodes.h"
#include "repaintplanner.h"
#include "terminalboxaccessible.h"
#include "terminaleditor.h"
#include "terminalfont.h"
#include "terminalpainter.h"
#include "terminalscrollbar.h"
#include "viewfollow.h"
#include "wraplayout.h"

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace {
constexpr int Margin = TerminalPainter::Margin; // pixels

// The caret keys that move along the text rather than by rows.
std::optional<TerminalEditor::Move> textMove(int key, bool ctrl)
{
    using Move = TerminalEditor::Move;
    switch (key) {
    case Qt::Key_Left:
        return ctrl ? Move::WordLeft : Move::Left;
    case Qt::Key_Right:
        return ctrl ? Move::WordRight : Move::Right;
    case Qt::Key_Home:
        return ctrl ? Move::TextStart : Move::LineStart;
    case Qt::Key_End:
        return ctrl ? Move::TextEnd : Move::LineEnd;
    default:
        return std::nullopt;
    }
}
}

struct TerminalBox::Private
{
    // Who moves the rows when the scroll bar's value changes.
    enum class Scroller {
        User,          // the bar, the wheel, a key: the view may leave the end
        Layout,        // ensureLayout() placing the rows
        LayoutInPaint, // the same inside a paint, which already shows the new position
    };

    explicit Private(TerminalBox *box)
        : q(box)
    {
    }

    TerminalBox *q;
    TerminalEditor editor;
    const TextBuffer &buffer = editor.buffer();
    WrapLayout layout;
    CharMetrics metrics;
    TerminalPainter painter{ editor, layout, metrics };
    // Repaints are worked out once per pass of the event loop: what changed since the
    // last paint is noted there and refresh() turns its plan into pixels.
    RepaintPlanner planner;
    TerminalScrollBar *scrollBar = nullptr;
    ViewFollow follow;
    Scroller scroller = Scroller::User;
    qreal wantedX = -1;     // pixels; the column that Up and Down keep to
    bool caretShown = true; // the blink's phase
    bool dragging = false;  // the left button went down in the view and is held
    QTimer blink;
    QTimer frameTimer; // the refresh held back to the next frame
    QColor textColor;
    QColor baseColor;
    KeyPressHook hook;
    LineOpen lineOpen;

    bool typingGoesOut() const { return lineOpen && lineOpen(); }

    int selStart() const { return editor.selStart(); }
    int selLength() const { return editor.selLength(); }

    void edit(int position, int removed, QStringView inserted);
    void scheduleRefresh();
    bool bottomIsBlankEnd() const;
    RepaintPlanner::View currentView() const;
    void refresh();
    void repaintEverything()
    {
        planner.everythingChanged();
        scheduleRefresh();
    }
    QRect rowRect(int row) const;
    // From the position's left edge to the right end of its row.
    QRect tailRect(int position) const;
    QRegion caretRegion(int position) const;
    void ensureLayout(Scroller during = Scroller::Layout);
    void syncWidth();
    void requestCaretInView(bool byUser = false);
    void moveTo(int position, bool extend, bool byUser = false);
    void userMoveTo(int position, bool extend)
    {
        moveTo(position, extend, true);
        restartBlink();
    }
    // Up, Down, Page Up and Page Down: by rows, keeping to the column of the first.
    void moveRows(int rows, bool extend);
    // The user moved the view: it holds unless it is at the bottom.
    void noteView();
    void clear();
    void restartBlink();

    int rowsInView() const;
    int positionAt(const QPoint &point);
    int caretRow();

    // What a key press does, by kind of key; each says whether the key was its own.
    bool shortcutKey(const QKeyEvent &event);
    bool caretKey(const QKeyEvent &event);

    void apply(const TerminalEditor::Edit &change);
    void typeCode(quint16 code);
    void copy() const;
    void cut();
    void paste();
    void selectAll();
};

void TerminalBox::Private::edit(int position, int removed, QStringView inserted)
{
    if (removed == 0 && inserted.isEmpty())
        return;
    const bool tell = QAccessible::isActive();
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
    return std::max(1, int((q->viewport()->height() - 2 * Margin) / metrics.lineHeight()));
}

void TerminalBox::Private::scheduleRefresh()
{
    if (const int delay = planner.schedule(); delay >= 0) // milliseconds
        frameTimer.start(delay);
}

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
    QRegion region(QRect(r.left(), r.top(), 5, r.height()));
    // At a wrap point the caret may have been drawn at the end of the row before.
    const int index = layout.rowOf(buffer, position);
    const WrapLayout::Row row = layout.row(buffer, index);
    if (index > 0 && position == row.start) {
        const WrapLayout::Row previous = layout.row(buffer, index - 1);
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
    scroller = during;
    bar->holdRepaints();
    bar->setRange(0, std::max(0, layout.rowCount() - page));
    bar->setPageStep(page);
    bar->setSingleStep(1);
    if (follow.takeAnchorMoved())
        bar->setValue(layout.rowOf(buffer, std::min(follow.anchor(), buffer.length())));
    const ViewFollow::CaretRequest caret = follow.takeCaretRequest();
    if (follow.bringsView(caret)) {
        const int top = ViewFollow::topShowing(layout.rowOf(buffer, editor.active()), bar->value(), page);
        if (top != bar->value())
            bar->setValue(top);
    }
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
    follow.viewMoved(bar->value() >= bar->maximum(), layout.row(buffer, top).start);
}

void TerminalBox::Private::requestCaretInView(bool byUser)
{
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
        const int period = QGuiApplication::styleHints()->cursorFlashTime() / 2; // milliseconds
        if (period > 0)
            blink.start(period);
        else
            blink.stop();
    }
    scheduleRefresh();
}

void TerminalBox::Private::moveTo(int position, bool extend, bool byUser)
{
    const int target = std::clamp(position, 0, buffer.length());
    // A move to where the caret already is changes nothing on screen; posting a
    // refresh for it would wake an idle polling loop on every pass.
    if (target == editor.active() && (extend || editor.anchor() == editor.active())) {
        if (!follow.caretInView() || byUser)
            requestCaretInView(byUser);
        return;
    }
    editor.select(extend ? editor.anchor() : target, target);
    wantedX = -1;
    requestCaretInView(byUser);
    if (QAccessible::isActive())
        TerminalBoxAccessible::notifyCaret(q, target);
}

void TerminalBox::Private::moveRows(int rows, bool extend)
{
    const int current = caretRow();
    const WrapLayout::Row from = layout.row(buffer, current);
    if (wantedX < 0)
        wantedX = painter.xInRow(from, editor.active());
    const int target = std::clamp(current + rows, 0, layout.rowCount() - 1);
    if (target == current && rows != 0) {
        userMoveTo(rows < 0 ? 0 : buffer.length(), extend);
        return;
    }
    QScrollBar *bar = q->verticalScrollBar();
    if (std::abs(rows) == rowsInView())
        bar->setValue(bar->value() + rows);
    const qreal keptX = wantedX;
    userMoveTo(painter.positionInRow(layout.row(buffer, target), keptX), extend);
    wantedX = keptX;
}

int TerminalBox::Private::positionAt(const QPoint &point)
{
    ensureLayout();
    const int row = q->verticalScrollBar()->value() + int(std::floor((point.y() - Margin) / metrics.lineHeight()));
    if (row < 0)
        return 0;
    if (row >= layout.rowCount())
        return buffer.length();
    return painter.positionInRow(layout.row(buffer, row), point.x() - Margin);
}

int TerminalBox::Private::caretRow()
{
    ensureLayout();
    return layout.rowOf(buffer, editor.active());
}

bool TerminalBox::Private::shortcutKey(const QKeyEvent &event)
{
    const bool open = typingGoesOut();
    switch (KeyCodes::clipboardAction(event, selLength() > 0, open)) {
    case KeyCodes::Clipboard::Copy:
        copy();
        return true;
    case KeyCodes::Clipboard::Paste:
        paste();
        return true;
    case KeyCodes::Clipboard::None:
        break;
    }
    if (open) {
        if (const quint16 code = KeyCodes::controlCode(event)) {
            typeCode(code);
            return true;
        }
    } else if (event.matches(QKeySequence::Cut)) {
        cut();
        return true;
    } else if (event.matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    return false;
}

bool TerminalBox::Private::caretKey(const QKeyEvent &event)
{
    const bool extend = event.modifiers() & Qt::ShiftModifier;
    switch (event.key()) {
    case Qt::Key_Up:
        moveRows(-1, extend);
        return true;
    case Qt::Key_Down:
        moveRows(1, extend);
        return true;
    case Qt::Key_PageUp:
        moveRows(-rowsInView(), extend);
        return true;
    case Qt::Key_PageDown:
        moveRows(rowsInView(), extend);
        return true;
    default:
        break;
    }
    const std::optional<TerminalEditor::Move> move = textMove(event.key(), event.modifiers() & Qt::ControlModifier);
    if (!move)
        return false;
    const TerminalEditor::Caret to = editor.moving(*move, extend);
    if (event.key() != Qt::Key_End) {
        userMoveTo(to.position, to.extend);
        return true;
    }
    // Follows the end of the text again, and the view goes to the caret now: new
    // data may have put the caret at the end while the view was held elsewhere.
    follow.resume();
    moveTo(to.position, to.extend);
    requestCaretInView();
    restartBlink();
    return true;
}

void TerminalBox::Private::apply(const TerminalEditor::Edit &change)
{
    edit(change.position, change.removed, change.inserted);
    userMoveTo(change.caretAfter, false);
}

void TerminalBox::Private::typeCode(quint16 code)
{
    if (hook)
        hook(code);
    if (code != 0)
        apply(editor.typingCode(code));
}

void TerminalBox::Private::copy() const
{
    if (selLength() > 0)
        QGuiApplication::clipboard()->setText(editor.selectedText());
}

void TerminalBox::Private::cut()
{
    copy();
    if (selLength() > 0)
        apply(editor.typing(QStringView()));
}

void TerminalBox::Private::paste()
{
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty())
        return;
    // Into an open line the text is typed, key by key, so it goes out as typing would.
    if (typingGoesOut()) {
        for (quint16 code : KeyCodes::typedCodes(text))
            typeCode(code);
        return;
    }
    apply(editor.typing(TerminalEditor::fromClipboard(text)));
}

void TerminalBox::Private::selectAll()
{
    editor.select(0, editor.active());
    userMoveTo(buffer.length(), true);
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

void TerminalBox::keyPressEvent(QKeyEvent *event)
{
    if (d->shortcutKey(*event) || d->caretKey(*event))
        return;
    if (event->key() == Qt::Key_Delete && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        d->apply(d->editor.erasingForward());
        return;
    }
    const QList<quint16> codes = KeyCodes::typedCodes(*event);
    if (codes.isEmpty()) {
        event->ignore();
        return;
    }
    for (quint16 code : codes)
        d->typeCode(code);
}

void TerminalBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    d->wantedX = -1;
    d->dragging = true;
    d->userMoveTo(d->positionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void TerminalBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        d->dragging = false;
}

void TerminalBox::mouseMoveEvent(QMouseEvent *event)
{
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
