#pragma once

#include "charmetrics.h"
#include "repaintplanner.h"
#include "terminalbox.h"
#include "terminaleditor.h"
#include "terminalpainter.h"
#include "terminalscrollbar.h"
#include "viewfollow.h"
#include "wraplayout.h"

#include <QColor>
#include <QRect>
#include <QRegion>
#include <QStringView>
#include <QTimer>

class QKeyEvent;

// The terminal box's state and the steps its event handlers share. Split by job:
// terminalboxview.cpp lays out rows and plans repaints, terminalboxkeys.cpp moves
// the caret and edits from the keyboard and the clipboard, terminalboxmouse.cpp
// selects with the mouse; terminalbox.cpp is the widget around them.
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
