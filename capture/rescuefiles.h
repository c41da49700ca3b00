#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class AppendFile;

// Where held chunks go when the program ends while the capture cannot write them:
// files of their own in the user's state folder, named after the day file and the
// time, left for a person to move into place.
namespace RescueFiles {
// $XDG_STATE_HOME/tarvel, by default ~/.local/state/tarvel.
QString folder();
// "<day file stem>-rescue-<yyyyMMdd-HHmmss>-<process id>[-<n>].txt": two copies
// on different stores may end in the same second.
QString fileName(const QString &dayFileStem, const QDateTime &when, qint64 processId, int attempt = 0);
// Creates a rescue file of that name in the folder, never one that exists: the
// next attempt number is taken while the name is. Its path, or empty with the
// reason in file.errorString().
QString create(AppendFile &file, const QString &folder, const QString &dayFileStem, const QDateTime &when);
// The rescue files in the folder, oldest name first, as full paths.
QStringList list(const QString &folder);
// The start-up notice naming them.
QString noticeText(const QStringList &files);
}
