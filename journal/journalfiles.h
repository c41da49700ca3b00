#pragma once

#include "journalline.h"

#include <QDate>
#include <QString>

// Where the journal lives: <capture folder>/journal/MMDDYY.journal, one file per day, named
// by the day it tells of. Not *.txt and not beside the day files, so nothing that reads
// MMDDYY.txt files takes one for a day file.
namespace JournalFiles {
QString folder(const QString &captureFolder);
QString pathFor(const QString &captureFolder, const QDate &day);
// The day a file name tells of; null when it names no journal.
QDate dayOf(const QString &fileName);

// A journal's lines, read without waiting on what is there: a regular file only, at most
// its last kMaxBytes. False, with why, when it cannot be read; a missing file is read as
// no line and true, with `exists` false.
constexpr qint64 kMaxBytes = 4 * 1024 * 1024; // bytes: a day of signs of life is some 70 KB
bool read(const QString &path, QList<JournalLine> &lines, bool *exists = nullptr, QString *why = nullptr);
}
