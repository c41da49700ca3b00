#include "coveragereport.h"

#include "journalfiles.h"

#include <QDir>

bool CoverageReport::load(const QString &captureFolder, const QDate &day, const QDateTime &now, DayCoverage::Input &input,
                          QString *why)
{
    input = {};
    input.day = day;
    input.now = now;
    const QString path = JournalFiles::pathFor(captureFolder, day);
    QString reason;
    if (!JournalFiles::read(path, input.lines, &input.journalExists, &reason)
        || !JournalFiles::read(JournalFiles::pathFor(captureFolder, day.addDays(1)), input.nextDay, nullptr, &reason)) {
        if (why)
            *why = QStringLiteral("Cannot read the journal %1: %2").arg(QDir::toNativeSeparators(path), reason);
        return false;
    }
    return true;
}

QDate CoverageReport::dayOf(const QString &dayStamp)
{
    return JournalFiles::dayOf(dayStamp + QStringLiteral(".journal"));
}

CoverageReport::Printed CoverageReport::print(const QString &captureFolder, const QString &dayStamp, const QDateTime &now)
{
    const QDate day = dayStamp.isEmpty() ? now.date() : dayOf(dayStamp);
    if (!day.isValid())
        return { kCannotTell, {}, QStringLiteral("Not a day: '%1' (MMDDYY, as the day files are named)\n").arg(dayStamp) };
    if (day > now.date())
        return { kCannotTell, {}, QStringLiteral("%1 is still to come\n").arg(day.toString(QStringLiteral("MMddyy"))) };
    DayCoverage::Input input;
    QString why;
    if (!load(captureFolder, day, now, input, &why))
        return { kCannotTell, {}, why + QLatin1Char('\n') };
    const QList<DayCoverage::Span> spans = DayCoverage::spans(input);
    const bool unknown = !input.journalExists;
    return { unknown ? kCannotTell : (DayCoverage::gapSeconds(spans) > 0 ? kGap : 0), DayCoverage::text(spans, day), {} };
}
