#pragma once

#include "journalline.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

// A day's coverage worked out from its journal: the spans of the day, each with what the
// capture was then, from the day's start to its end (or to now, for today). Pure: the
// lines are read by the caller.
namespace DayCoverage {
enum class Kind {
    Captured,   // the day file took what came
    Closed,     // the port was closed, by a click or Cancel at a prompt
    Polling,    // open in polling mode: shown, not captured
    DeviceGone, // the device went, or an unattended open did not find it
    Held,       // writes failed and chunks waited in memory
    Dropped,    // held chunks at their cap: lost
    Fallback,   // chunks went to test2.txt, not the day file
    NotRunning, // no program captured: closed, killed, the PC off
    Skipped,    // the clock went forward over it: no time passed
    Unknown,    // no journal for that day
};

struct Span
{
    Kind kind = Kind::Unknown;
    QDateTime start;
    QDateTime end;
    QString detail; // what began it, as the journal says
    qint64 seconds() const { return start.secsTo(end); }
    bool operator==(const Span &) const = default;
};

// The word a span is printed with: "captured", "device gone", "not running"...
QString kindName(Kind kind);
// Any kind but captured and skipped: what came then is not in the day file.
bool isGap(Kind kind);

struct Input
{
    QDate day;
    QList<JournalLine> lines;       // the day's journal
    bool journalExists = false;     // false: a day from before there was a journal
    QList<JournalLine> nextDay;     // the next day's journal, which says how this one ended
    QDateTime now;                  // the spans of today stop here
    qint64 aliveMs = 60 * 1000;     // signs of life come at least this often while a program runs
};
// The spans in the journal's order, which is time's: after the clock was set back, later
// spans may cover hours of the day again.
QList<Span> spans(const Input &input);
// Seconds of the day not captured.
qint64 gapSeconds(const QList<Span> &spans);
// "complete", "unknown", or how long was not captured: "1 h 05 min not captured".
QString summary(const QList<Span> &spans);
// A span a line: "HH:MM:SS<TAB>HH:MM:SS<TAB>kind<TAB>detail", the end of the day as 24:00:00.
QString text(const QList<Span> &spans, const QDate &day);
}
