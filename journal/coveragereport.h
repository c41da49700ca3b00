#pragma once

#include "daycoverage.h"

#include <QDate>
#include <QDateTime>
#include <QString>

// A day's coverage as the window, the service and the command line read it from the
// capture folder's journal: that day's file and the next day's.
namespace CoverageReport {
// The input for one day; false, with why, when a journal cannot be read.
bool load(const QString &captureFolder, const QDate &day, const QDateTime &now, DayCoverage::Input &input, QString *why);

// --coverage [MMDDYY]: the day's spans a line on `out`, 0 when the whole day (to now, for
// today) was captured, 1 when a span was not, 2 for a day that cannot be told (no such
// day, a journal that cannot be read: `out` then says why).
struct Printed
{
    int status = 0;
    QString out;
    QString error;
};
constexpr int kGap = 1;
constexpr int kCannotTell = 2;
Printed print(const QString &captureFolder, const QString &dayStamp, const QDateTime &now);
// "MMDDYY" as a day of this century; null when it is none.
QDate dayOf(const QString &dayStamp);
}
