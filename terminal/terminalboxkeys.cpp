// The terminal box's keyboard: caret moves, typed codes through the hook, and the
// clipboard's copy, cut and paste.
#include "terminalboxprivate.h"

#include "keycodes.h"
#include "terminalboxaccessible.h"

#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <optional>

namespace {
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
