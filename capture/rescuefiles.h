#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Where held chunks go when the program ends while the capture cannot write them:
// files of their own in the user's state folder, named after the day file and the
// time, left for a person to move into place.
namespace RescueFiles {
// $XDG_STATE_HOME/tarvel, by default ~/.local/state/tarvel.
QString folder();
// "<day file stem>-rescue-<yyyyMMdd-HHmmss>.txt"
QString fileName(const QString &dayFileStem, const QDateTime &when);
// The rescue files in the folder, oldest name first, as full paths.
QStringList list(const QString &folder);
// The start-up notice naming them.
QString noticeText(const QStringList &files);
}
