#include "daycoverage.h"

#include <algorithm>

namespace {
using namespace DayCoverage;

const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

Kind kindOf(const QString &state)
{
    if (state == JournalLine::sCaptured)
        return Kind::Captured;
    if (state == JournalLine::sClosed)
        return Kind::Closed;
    if (state == JournalLine::sPolling)
        return Kind::Polling;
    if (state == JournalLine::sGone)
        return Kind::DeviceGone;
    if (state == JournalLine::sHeld)
        return Kind::Held;
    if (state == JournalLine::sDropped)
        return Kind::Dropped;
    if (state == JournalLine::sFallback)
        return Kind::Fallback;
    return Kind::NotRunning;
}

// The time the clock line says the clock was set from ("from 2027-...T..., back 3600 s").
QDateTime clockFrom(const JournalLine &line)
{
    return QDateTime::fromString(line.detail.section(QLatin1Char(','), 0, 0).mid(5), kTimeFormat);
}

// Where the span before this line ends: at the line, but at the last sign of life for a
// stop without notice and at the time the clock was set from.
QDateTime boundaryBefore(const JournalLine &line)
{
    if (line.kind == JournalLine::kUnclean) {
        const QDateTime alive = QDateTime::fromString(line.detail, kTimeFormat);
        if (alive.isValid() && alive <= line.when)
            return alive;
    }
    if (line.kind == JournalLine::kClock) {
        if (const QDateTime from = clockFrom(line); from.isValid())
            return from;
    }
    return line.when;
}

// What began this line's span, in words.
QString detailOf(const JournalLine &line)
{
    return line.detail.isEmpty() ? line.kind : line.kind + QLatin1Char(' ') + line.detail;
}

// The next day's journal goes on from this one: its first line is no start.
bool goesOn(const QList<JournalLine> &nextDay)
{
    if (nextDay.isEmpty())
        return false;
    const QString &kind = nextDay.constFirst().kind;
    return kind != JournalLine::kStarted && kind != JournalLine::kUnclean;
}

void add(QList<Span> &out, Kind kind, QDateTime start, QDateTime end, const QString &detail, const QDateTime &from,
         const QDateTime &to)
{
    start = std::clamp(start, from, to);
    end = std::clamp(end, from, to);
    if (start >= end)
        return;
    if (!out.isEmpty() && out.constLast().kind == kind && out.constLast().end == start) {
        out.last().end = end;
        return;
    }
    out.append({ kind, start, end, detail });
}
}

QString DayCoverage::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Captured: return QStringLiteral("captured");
    case Kind::Closed: return QStringLiteral("closed");
    case Kind::Polling: return QStringLiteral("polling");
    case Kind::DeviceGone: return QStringLiteral("device gone");
    case Kind::Held: return QStringLiteral("held");
    case Kind::Dropped: return QStringLiteral("dropped");
    case Kind::Fallback: return QStringLiteral("fallback");
    case Kind::NotRunning: return QStringLiteral("not running");
    case Kind::Skipped: return QStringLiteral("skipped");
    case Kind::Unknown: return QStringLiteral("unknown");
    }
    return {};
}

bool DayCoverage::isGap(Kind kind)
{
    return kind != Kind::Captured && kind != Kind::Skipped;
}

QList<Span> DayCoverage::spans(const Input &input)
{
    const QDateTime from(input.day, QTime(0, 0));
    const QDateTime to(input.day.addDays(1), QTime(0, 0));
    const bool today = input.now.isValid() && input.now < to;
    // Where the day's last span ends: now for today (the rest is still to come), else midnight.
    const QDateTime tail = today ? std::max(from, input.now) : to;
    QList<Span> out;
    if (!input.journalExists) {
        add(out, Kind::Unknown, from, tail, QStringLiteral("no journal"), from, to);
        return out;
    }
    const QList<JournalLine> &lines = input.lines;
    if (lines.isEmpty()) {
        add(out, Kind::NotRunning, from, tail, {}, from, to);
        return out;
    }
    // Before the first line: the run went on from the day before, or nothing ran.
    const JournalLine &first = lines.constFirst();
    const bool started = first.kind == JournalLine::kStarted || first.kind == JournalLine::kUnclean;
    add(out, started ? Kind::NotRunning : kindOf(first.state), from, boundaryBefore(first),
        started ? QString() : detailOf(first), from, to);
    // What a line says of the time just before it: a stop without notice, an hour skipped.
    const auto before = [&](const JournalLine &line) {
        if (line.kind == JournalLine::kUnclean)
            add(out, Kind::NotRunning, boundaryBefore(line), line.when, QStringLiteral("stopped without notice"), from, to);
        else if (const QDateTime set = clockFrom(line); line.kind == JournalLine::kClock && set.isValid() && set < line.when)
            add(out, Kind::Skipped, set, line.when, detailOf(line), from, to);
    };
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const JournalLine &line = lines.at(i);
        before(line);
        add(out, kindOf(line.state), line.when, boundaryBefore(lines.at(i + 1)), detailOf(line), from, to);
    }
    // The last line: a stop, a run still going or gone on into the next day, or no sign of life since.
    const JournalLine &last = lines.constLast();
    before(last);
    if (last.kind == JournalLine::kStopped) {
        add(out, Kind::NotRunning, last.when, tail, {}, from, to);
    } else if (today ? last.when.msecsTo(input.now) <= 2 * input.aliveMs : goesOn(input.nextDay)) {
        add(out, kindOf(last.state), last.when, std::max(tail, last.when), detailOf(last), from, to);
    } else {
        add(out, Kind::NotRunning, last.when, tail, QStringLiteral("no sign of life"), from, to);
    }
    return out;
}

qint64 DayCoverage::gapSeconds(const QList<Span> &spans)
{
    qint64 seconds = 0;
    for (const Span &span : spans) {
        if (isGap(span.kind))
            seconds += span.seconds();
    }
    return seconds;
}

QString DayCoverage::summary(const QList<Span> &spans)
{
    if (spans.size() == 1 && spans.constFirst().kind == Kind::Unknown)
        return QStringLiteral("unknown");
    const qint64 gap = gapSeconds(spans);
    if (gap == 0)
        return QStringLiteral("complete");
    const qint64 minutes = (gap + 59) / 60;
    if (minutes < 60)
        return QStringLiteral("%1 min not captured").arg(minutes);
    return QStringLiteral("%1 h %2 min not captured").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString DayCoverage::text(const QList<Span> &spans, const QDate &day)
{
    const auto clock = [&day](const QDateTime &when) {
        return when.date() > day ? QStringLiteral("24:00:00") : when.time().toString(QStringLiteral("HH:mm:ss"));
    };
    QString out;
    for (const Span &span : spans) {
        out += clock(span.start) + QLatin1Char('\t') + clock(span.end) + QLatin1Char('\t') + kindName(span.kind);
        if (!span.detail.isEmpty())
            out += QLatin1Char('\t') + span.detail;
        out += QLatin1Char('\n');
    }
    return out;
}
