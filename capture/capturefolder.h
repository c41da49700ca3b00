#pragma once

#include <QString>

// The folder the day files go to when none is set: the one standing for drive C's
// root, or, where that refuses a new file (C:\ for a standard user on current
// Windows), a fallback of the user's own, with a notice naming it.
namespace CaptureFolder {
struct Choice
{
    QString folder;
    QString notice; // to tell the user once; empty when the preferred folder is used
};
// Creates the preferred folder when missing and tries a new file in it; an empty
// fallback keeps the preferred folder whatever it does.
Choice choose(const QString &preferred, const QString &fallback);
// Whether a new file can be created in the folder (none is left behind); why not in *why.
bool takesNewFiles(const QString &folder, QString *why);
}
