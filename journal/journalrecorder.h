#pragma once

#include "capturehealth.h"
#include "journalwriter.h"

#include <QDateTime>
#include <QString>

// Watches the capturing channel at each clock tick and journals what changes: the port
// opened and closed and by whom, the device gone and back, writes held, dropped and
// writing again, the fallback file, the clock set back or forward by more than a minute,
// and a sign of life when nothing else was written for a minute. Its first tick says
// the start, after a stop without notice when the last run ended so. One per capturing
// channel, in the window and in the service alike.
class JournalRecorder
{
public:
    struct Who
    {
        QString program;          // "window", "service"
        QString version;
        QString unattendedOpener; // who opens with nobody at the desk: "open at start", "the service"
    };
    static constexpr qint64 kAliveMs = 60 * 1000;      // a sign of life at most this often
    static constexpr qint64 kClockJumpMs = 60 * 1000;  // the wall clock moved this much more than time did

    JournalRecorder(const QString &captureFolder, Who who) : m_writer(captureFolder), m_who(std::move(who)) {}

    // The open that comes next was nobody's click, unless someone was named for it already.
    void noteUnattendedOpen()
    {
        if (m_nextBy.isEmpty())
            m_nextBy = m_who.unattendedOpener;
    }
    // The open or close that comes next is by this one ("a viewer"), not by a click.
    void noteOpenedOrClosedBy(const QString &who) { m_nextBy = who; }
    // The clock tick, after the health's update read the channel.
    void tick(const HealthReading &reading);
    // The program stops; nothing more is written. Nothing when it never ticked.
    void stop(const QDateTime &wall);

    // The journal's failure, once when writes began to fail; empty otherwise.
    QString takeProblem();
    QString captureFolder() const { return m_writer.captureFolder(); }

private:
    void begin(const HealthReading &reading);
    QString stateOf(const HealthReading &reading) const;
    void linkChanged(const HealthReading &reading, const QString &state);
    void writeChanged(const HealthReading &reading, const QString &state);
    void write(const QDateTime &wall, const QString &kind, const QString &state, const QString &detail = {});

    JournalWriter m_writer;
    Who m_who;
    bool m_started = false;
    bool m_stopped = false;
    QString m_nextBy; // who the next open or close is by; empty: a click
    bool m_problemSaid = false;
    HealthReading m_last;
    QString m_state;
    QString m_writeState;      // captured, held, dropped or fallback, while the port captures
    qint64 m_droppedAtHold = 0; // dropped bytes when the current hold began
    qint64 m_lastWriteAt = 0;  // monotonic milliseconds
    qint64 m_now = 0;          // this tick's monotonic milliseconds
};
