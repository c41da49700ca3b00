#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// One file of the capture folder: a day file (MMDDYY.txt) or the fallback file.
struct DayFile
{
    QString path;
    QString name;
    QDate day;         // invalid for the fallback file
    qint64 size = 0;   // bytes
    QDateTime modified;
    // Why the file cannot be read (not a regular file, no permission, a link to
    // nothing); empty when it can.
    QString problem;
    bool isFallback() const { return !day.isValid(); }
    bool isReadable() const { return problem.isEmpty(); }
};

namespace DayFileList {
// The file that collects chunks whose day file was missing.
QString fallbackName();
// The day a file name stands for ("122626.txt" is 26 December 2026); invalid when
// the name is no day file's.
QDate dayOf(const QString &fileName);
// The folder's day files, newest day first, then the fallback file when there is
// one; those that cannot be read are listed too, with why.
QList<DayFile> list(const QString &folder);
}
