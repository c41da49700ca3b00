#pragma once

#include <QString>

// The user's base folders after the XDG rules, for the platforms that follow them.
namespace XdgFolders {
// The folder the environment variable names, or ~/<defaultUnderHome> when it is
// unset or relative (the rules ignore a relative path).
QString home(const char *variable, const QString &defaultUnderHome);
}
