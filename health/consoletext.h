#pragma once

#include <QString>

#include <cstdio>

// Text for the console, where a control character is a command to the terminal:
// a device name or folder from the store, a box's text, an argument, with ESC in
// it, could clear the screen or retitle the window. Line breaks and tabs stay;
// every other control character is written as \xHH.
namespace ConsoleText {
QString escaped(const QString &text);
// Writes "tarvel: " and the escaped text as a line on the stream, and flushes it.
void say(std::FILE *stream, const QString &text);
}
