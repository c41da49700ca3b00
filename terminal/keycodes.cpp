/*
 * Sorts key presses into clipboard actions, control codes and typed characters, keeping no state.
 * The order of the questions matters: clipboardAction has to be asked before controlCode, which
 * also gives 3 for Ctrl+C and 22 for Ctrl+V, and typedCodes comes last, for what neither took.
 * overridesShortcut asks the first two in advance, so that a key they would take reaches the box
 * instead of firing a window shortcut.
 */
#include "keycodes.h"

#include "charmetrics.h"

#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace {
bool onlyCtrl(const QKeyEvent &key, bool shift)
{
    // The match is exact, so Alt or Meta held as well makes it fail. The keypad flag is masked out
    // because it tells where the key sits, not what is held.
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    return mods == (shift ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier);
}
}

KeyCodes::Clipboard KeyCodes::clipboardAction(const QKeyEvent &key, bool hasSelection, bool lineOpen)
{
    if (onlyCtrl(key, true) && key.key() == Qt::Key_C)
        return Clipboard::Copy;
    if ((onlyCtrl(key, true) || onlyCtrl(key, false)) && key.key() == Qt::Key_V)
        return Clipboard::Paste;
    // An open line returns before the platform's bindings are asked. Ctrl+C without a selection
    // gives None here, which lets controlCode turn it into 3.
    if (lineOpen) {
        if (onlyCtrl(key, false) && key.key() == Qt::Key_C)
            return hasSelection ? Clipboard::Copy : Clipboard::None;
        return Clipboard::None;
    }
    if (key.matches(QKeySequence::Copy))
        return Clipboard::Copy;
    if (key.matches(QKeySequence::Paste))
        return Clipboard::Paste;
    return Clipboard::None;
}

quint16 KeyCodes::controlCode(const QKeyEvent &key)
{
    const Qt::KeyboardModifiers mods = key.modifiers() & ~Qt::KeypadModifier;
    // Shift+Tab fails this test and ends as 0, so it can still move the focus back.
    if (mods == Qt::NoModifier) {
        if (key.key() == Qt::Key_Tab)
            return Tab;
        if (key.key() == Qt::Key_Escape)
            return Escape;
        return 0;
    }
    // Ctrl+Shift+letter sends the same code, as in a terminal; the clipboard's keys
    // are taken before this is asked. Ctrl+Shift+F stays the window's (the day files).
    if (onlyCtrl(key, true) && key.key() == Qt::Key_F)
        return 0;
    // Qt's letter keys are consecutive: Ctrl+C gives 67 - 65 + 1 = 3.
    if ((onlyCtrl(key, false) || onlyCtrl(key, true)) && key.key() >= Qt::Key_A && key.key() <= Qt::Key_Z)
        return quint16(key.key() - Qt::Key_A + 1);
    return 0;
}

bool KeyCodes::overridesShortcut(const QKeyEvent &key, bool hasSelection, bool lineOpen)
{
    if (lineOpen && (controlCode(key) != 0 || clipboardAction(key, hasSelection, true) != Clipboard::None))
        return true;
    // Asked before the modifier test below, which would turn away the bindings that hold Ctrl.
    if (key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Paste) || key.matches(QKeySequence::Cut)
        || key.matches(QKeySequence::SelectAll))
        return true;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key.text();
    return (!text.isEmpty() && !CharMetrics::isControl(text.front())) || key.key() == Qt::Key_Home
        || key.key() == Qt::Key_End || key.key() == Qt::Key_Delete || key.key() == Qt::Key_Backspace;
}

QList<quint16> KeyCodes::typedCodes(const QString &text)
{
    QList<quint16> codes;
    codes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            codes.append(Enter);
            // The pair is consumed together: "a\r\nb" gives 97, 13, 98.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            continue;
        }
        codes.append(c.unicode());
    }
    return codes;
}

QList<quint16> KeyCodes::typedCodes(const QKeyEvent &key)
{
    // Backspace and Enter are matched by key, ahead of the text test, which would reject their
    // control characters. Modifiers are not looked at, so Ctrl+Backspace gives 8 too.
    if (key.key() == Qt::Key_Backspace)
        return { Backspace };
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter)
        return { Enter };
    const QString text = key.text();
    const Qt::KeyboardModifiers mods = key.modifiers();
    const bool altGr = (mods & Qt::ControlModifier) && (mods & Qt::AltModifier);
    // Shift is not in the mask, so capitals still type.
    const bool shortcut = !altGr && (mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool printable = !text.isEmpty()
        && std::none_of(text.begin(), text.end(), [](QChar c) { return CharMetrics::isControl(c); });
    if (!printable || shortcut)
        return {};
    QList<quint16> codes;
    codes.reserve(text.size());
    for (QChar c : text)
        codes.append(c.unicode());
    return codes;
}
