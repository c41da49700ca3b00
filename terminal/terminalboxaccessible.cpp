/*
 * Exposes a terminal box to assistive tools as editable, multi-line text through Qt's
 * accessibility interfaces. Once the factory is registered, Qt asks it for an adapter for a
 * widget, then reaches the text and editing methods through the interface cast. The adapter keeps
 * no text, caret or selection of its own: queries and edits go straight to the box, so offsets are
 * the box's own and a CR LF counts as two. In the other direction, the static notify methods
 * report edits and caret moves to Qt as events.
 */
#include "terminalboxaccessible.h"

#include "terminalbox.h"

#include <algorithm>

namespace {
QAccessibleInterface *terminalBoxFactory(const QString &className, QObject *object)
{
    // Qt tries the class names up an object's inheritance chain, so a subclass of the box can
    // match here too. A null result leaves the object to other factories.
    if (className == QLatin1String("TerminalBox") && object && object->isWidgetType())
        return new TerminalBoxAccessible(static_cast<TerminalBox *>(object));
    return nullptr;
}
}

TerminalBoxAccessible::TerminalBoxAccessible(TerminalBox *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

void TerminalBoxAccessible::install()
{
    // The initializer of a static local runs once, so repeated calls still register a single
    // factory.
    static const bool installed = [] {
        QAccessible::installFactory(terminalBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void TerminalBoxAccessible::notifyEdit(TerminalBox *box, int position, QStringView removed, QStringView inserted)
{
    // With both strings empty this branch wins and an insertion of no text is reported.
    if (removed.isEmpty()) {
        QAccessibleTextInsertEvent event(box, position, inserted.toString());
        QAccessible::updateAccessibility(&event);
    } else if (inserted.isEmpty()) {
        QAccessibleTextRemoveEvent event(box, position, removed.toString());
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextUpdateEvent event(box, position, removed.toString(), inserted.toString());
        QAccessible::updateAccessibility(&event);
    }
}

void TerminalBoxAccessible::notifyCaret(TerminalBox *box, int position)
{
    QAccessibleTextCursorEvent event(box, position);
    QAccessible::updateAccessibility(&event);
}

TerminalBox *TerminalBoxAccessible::box() const
{
    return static_cast<TerminalBox *>(widget());
}

QAccessible::State TerminalBoxAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = true;
    s.selectableText = true;
    return s;
}

QString TerminalBoxAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return box()->text();
    return QAccessibleWidget::text(t);
}

void TerminalBoxAccessible::setText(QAccessible::Text t, const QString &text)
{
    if (t == QAccessible::Value)
        box()->setText(text);
    else
        QAccessibleWidget::setText(t, text);
}

void *TerminalBoxAccessible::interface_cast(QAccessible::InterfaceType t)
{
    if (t == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (t == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(t);
}

void TerminalBoxAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // The caret is the selection's start and the end is exclusive: caret 5 with length 3 gives 5
    // and 8. Any other index, or no selection, leaves 0 and 0.
    if (selectionIndex == 0 && box()->selectionLength() > 0) {
        *startOffset = box()->cursorPosition();
        *endOffset = *startOffset + box()->selectionLength();
    }
}

int TerminalBoxAccessible::selectionCount() const
{
    return box()->selectionLength() > 0 ? 1 : 0;
}

void TerminalBoxAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void TerminalBoxAccessible::removeSelection(int selectionIndex)
{
    // Setting the caret where it already stands collapses the selection without moving it.
    if (selectionIndex == 0)
        box()->setCursorPosition(box()->cursorPosition());
}

void TerminalBoxAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    // The caret must be set first, because setting it collapses the selection. Reversed offsets
    // work: 9 and 4 give caret 4 and length 5.
    box()->setCursorPosition(std::min(startOffset, endOffset));
    box()->setSelectionLength(std::abs(endOffset - startOffset));
}

int TerminalBoxAccessible::cursorPosition() const
{
    return box()->cursorPosition();
}

void TerminalBoxAccessible::setCursorPosition(int position)
{
    box()->setCursorPosition(position);
}

QString TerminalBoxAccessible::text(int startOffset, int endOffset) const
{
    const int from = std::clamp(startOffset, 0, box()->length());
    // A negative end means the end of the text, and an end before the start yields an empty
    // string. With 10 characters, 4 and -1 return the last six.
    const int to = std::clamp(endOffset < 0 ? box()->length() : endOffset, from, box()->length());
    return box()->text().mid(from, to - from);
}

int TerminalBoxAccessible::characterCount() const
{
    return box()->length();
}

QRect TerminalBoxAccessible::characterRect(int offset) const
{
    const QRect local = box()->characterRect(offset);
    return QRect(box()->viewport()->mapToGlobal(local.topLeft()), local.size());
}

int TerminalBoxAccessible::offsetAtPoint(const QPoint &point) const
{
    return box()->positionAt(box()->viewport()->mapFromGlobal(point));
}

void TerminalBoxAccessible::scrollToSubstring(int startIndex, int)
{
    // Scrolling is a side effect of moving the caret, so this also drops the selection.
    box()->setCursorPosition(startIndex);
}

QString TerminalBoxAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return QString();
}

void TerminalBoxAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void TerminalBoxAccessible::insertText(int offset, const QString &text)
{
    // Equal offsets make an empty selection, so the replacement becomes a plain insertion.
    replaceText(offset, offset, text);
}

void TerminalBoxAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    setSelection(0, startOffset, endOffset);
    box()->replaceSelection(text);
}
