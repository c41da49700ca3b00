/*
 * One object stands for the box under three interfaces: as a widget, as a text and as an editable
 * text. Requests from accessibility tools come in through the overrides, and changes in the box go
 * out through the static notify functions, which take the box itself and need no instance.
 * Positions and ranges are character offsets into the text.
 */
#pragma once

#include <QAccessibleWidget>
#include <QStringView>

class TerminalBox;

// Tells accessibility tools that a terminal box is an editable multi-line text and
// gives them its text, caret and selection.
class TerminalBoxAccessible : public QAccessibleWidget,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface
{
public:
    explicit TerminalBoxAccessible(TerminalBox *box);

    // Registers the factory once; boxes call it when they are made.
    static void install();
    // Both texts are views that own nothing, so the caller must keep their characters alive until
    // the call returns, the removed ones included.
    static void notifyEdit(TerminalBox *box, int position, QStringView removed, QStringView inserted);
    static void notifyCaret(TerminalBox *box, int position);

    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text t, const QString &text) override;
    // Each text base sits at its own address inside the object, so the pointer must be converted
    // to the base asked for before it becomes a void pointer.
    void *interface_cast(QAccessible::InterfaceType t) override;

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;

private:
    TerminalBox *box() const;
};
