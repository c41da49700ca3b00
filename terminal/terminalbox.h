#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>

#include <functional>
#include <memory>

// The terminal box: an editable multi-line text box whose text is kept in its own
// form (a line break is CR LF and counts two characters; a lone CR or LF stays in
// the text as itself and is shown visibly). Only visible lines are painted, long
// lines wrap at the box's width, and repaints are coalesced.
class TerminalBox : public QAbstractScrollArea
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int cursorPosition READ cursorPosition WRITE setCursorPosition)

public:
    // Called before the box acts on a key press that produces a character: printable
    // text, Backspace (8), Enter or Return (13). Setting the code to 0 cancels the key;
    // otherwise the box then types that code at its caret, which the hook may have
    // moved. Keys without a character and shortcuts (Ctrl+C...) do not call it.
    using KeyPressHook = std::function<void(quint16 &code)>;
    // True while what is typed goes out of a line (the box's port is open): then
    // Tab, Escape and Ctrl+letter are typed as their codes, Ctrl+C copies only a
    // selection, and a paste is typed key by key through the hook.
    using LineOpen = std::function<bool()>;

    explicit TerminalBox(QWidget *parent = nullptr);
    ~TerminalBox() override;

    QString text() const;
    int length() const;
    void setText(const QString &text);

    int cursorPosition() const;
    // Moves the caret, collapses the selection and scrolls the caret into view.
    void setCursorPosition(int position);
    int selectionLength() const;
    // Selects that many characters from the caret on (no more than there are).
    void setSelectionLength(int length);
    QString selectedText() const;
    // Puts text in place of the selection, or inserts it at the caret.
    void replaceSelection(const QString &text);

    QColor textColor() const;
    void setTextColor(const QColor &color);
    QColor baseColor() const;
    void setBaseColor(const QColor &color);

    void setKeyPressHook(KeyPressHook hook);
    void setLineOpen(LineOpen check);

    // False while the user has scrolled the view away from the bottom: new text then
    // leaves the view where it is. End, Ctrl+End, Clear or scrolling back resume.
    bool followsEnd() const;
    // Empties the box (the context menu's Clear).
    void clear();

    // True while a change waits for its repaint (they are coalesced, one a frame).
    bool refreshPending() const;
    // Paints what changed now when a frame has passed since the last paint; otherwise
    // the change keeps waiting for its frame. For the end of a chunk's handling: the
    // paint then costs no pass of the event loop of its own.
    void paintPending();

    // Clipboard and selection, as the keyboard shortcuts and the context menu do them.
    void copy() const;
    void cut();
    void paste();
    void selectAll();

    // Geometry in viewport coordinates, for accessibility tools and tests.
    QRect characterRect(int position) const;
    int positionAt(const QPoint &point) const;

Q_SIGNALS:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool event(QEvent *event) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
