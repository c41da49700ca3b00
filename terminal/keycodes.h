#pragma once

#include <QList>
#include <QString>

class QKeyEvent;

// What keys and pasted text send while a box's port is open, as any serial terminal
// does: Tab, Escape and Ctrl+letter go out as their character codes instead of
// moving focus or being dropped, and the clipboard keeps its own keys.
namespace KeyCodes {
// Character codes that keys give and the box acts on.
inline constexpr quint16 Backspace = 8;
inline constexpr quint16 Tab = 9;
inline constexpr quint16 Enter = 13;
inline constexpr quint16 Escape = 27;

enum class Clipboard { None, Copy, Paste };

// The clipboard action of a key: while the line is open Ctrl+C copies only when text
// is selected (otherwise it sends 3), Ctrl+Shift+C always copies, Ctrl+V and
// Ctrl+Shift+V paste. With the line closed the platform's usual keys do it too.
Clipboard clipboardAction(const QKeyEvent &key, bool hasSelection, bool lineOpen);

// The code a key sends while the line is open and that a closed box would not
// type: 9 Tab, 27 Escape, 1 to 26 Ctrl+A to Ctrl+Z; 0 for any other key.
quint16 controlCode(const QKeyEvent &key);

// True for a key the box must get before any shortcut of the window: while the line
// is open its control codes and clipboard keys; always the editing shortcuts, and
// printable text, Home, End, Delete and Backspace without Ctrl, Alt or Meta.
bool overridesShortcut(const QKeyEvent &key, bool hasSelection, bool lineOpen);

// Pasted text as the key codes typing it would give: a line break of any kind is
// one Enter (13).
QList<quint16> typedCodes(const QString &text);
// The codes a key press types at the caret: Backspace (8), Enter or Return (13), and
// printable text when no Ctrl, Alt or Meta makes the key a shortcut (AltGr, which
// comes as Ctrl+Alt, types). None for any other key.
QList<quint16> typedCodes(const QKeyEvent &key);
}
