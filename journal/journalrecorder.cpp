#include "journalrecorder.h"

#include "journalfiles.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss");

// The last line of the latest journal of these two days.
JournalLine lastLine(const QString &captureFolder, const QDate &today)
{
    for (const QDate &day : { today, today.addDays(-1) }) {
        QList<JournalLine> lines;
        if (JournalFiles::read(JournalFiles::pathFor(captureFolder, day), lines) && !lines.isEmpty())
            return lines.constLast();
    }
    return {};
}
}

void JournalRecorder::tick(const HealthReading &reading)
{
    if (m_stopped)
        return;
    m_now = reading.monotonic;
    if (!m_started) {
        begin(reading);
        return;
    }
    const qint64 elapsed = reading.monotonic - m_last.monotonic;
    const qint64 moved = m_last.wall.msecsTo(reading.wall);
    if (qAbs(moved - elapsed) > kClockJumpMs) {
        const QDateTime expected = m_last.wall.addMSecs(elapsed);
        const qint64 jump = (moved - elapsed) / 1000;
        write(reading.wall, JournalLine::kClock, m_state,
              QStringLiteral("from %1, %2 %3 s").arg(expected.toString(kTimeFormat),
                                                    jump < 0 ? QStringLiteral("back") : QStringLiteral("forward"))
                  .arg(qAbs(jump)));
    } else if (reading.wall.date() != m_last.wall.date()) {
        write(reading.wall, JournalLine::kDay, m_state);
    }
    const QString state = stateOf(reading);
    if (reading.link != m_last.link)
        linkChanged(reading, state);
    writeChanged(reading, state);
    m_state = state;
    m_last = reading;
    if (reading.monotonic - m_lastWriteAt >= kAliveMs)
        write(reading.wall, JournalLine::kAlive, m_state);
}

void JournalRecorder::begin(const HealthReading &reading)
{
    m_started = true;
    m_last = reading;
    m_last.link = LinkPhase::Closed;
    m_state = JournalLine::sClosed;
    m_writeState = JournalLine::sCaptured;
    const JournalLine last = lastLine(m_writer.captureFolder(), reading.wall.date());
    if (last.when.isValid() && last.kind != JournalLine::kStopped)
        write(reading.wall, JournalLine::kUnclean, JournalLine::sStopped, last.when.toString(kTimeFormat));
    write(reading.wall, JournalLine::kStarted, m_state, m_who.program + QLatin1Char(' ') + m_who.version);
    const QString state = stateOf(reading);
    if (reading.link != LinkPhase::Closed)
        linkChanged(reading, state);
    writeChanged(reading, state);
    m_state = state;
    m_last = reading;
}

QString JournalRecorder::stateOf(const HealthReading &reading) const
{
    switch (reading.link) {
    case LinkPhase::Closed:
    case LinkPhase::ClosedByCancel: return JournalLine::sClosed;
    case LinkPhase::OpenRetrying:
    case LinkPhase::DeviceGone: return JournalLine::sGone;
    case LinkPhase::Polling: return JournalLine::sPolling;
    case LinkPhase::Capturing: break;
    }
    if (reading.heldBytes > 0) {
        // Dropped since this hold began: a hold that begins now counts from the last tick.
        const bool holding = m_writeState == JournalLine::sHeld || m_writeState == JournalLine::sDropped;
        const qint64 since = holding ? m_droppedAtHold : m_last.droppedBytes;
        return reading.droppedBytes > since ? JournalLine::sDropped : JournalLine::sHeld;
    }
    if (reading.droppedBytes > m_last.droppedBytes)
        return JournalLine::sDropped;
    return reading.fallbackReason.isEmpty() ? JournalLine::sCaptured : JournalLine::sFallback;
}

void JournalRecorder::linkChanged(const HealthReading &reading, const QString &state)
{
    const LinkPhase was = m_last.link;
    switch (reading.link) {
    case LinkPhase::Closed:
        write(reading.wall, JournalLine::kClosed, state,
              !m_nextBy.isEmpty()              ? m_nextBy
              : was == LinkPhase::OpenRetrying ? QStringLiteral("the open given up")
                                               : QStringLiteral("a click"));
        m_nextBy.clear();
        return;
    case LinkPhase::ClosedByCancel:
        write(reading.wall, JournalLine::kClosed, state, QStringLiteral("Cancel at a prompt"));
        return;
    case LinkPhase::OpenRetrying:
        write(reading.wall, JournalLine::kWaiting, state, reading.device);
        return;
    case LinkPhase::DeviceGone:
        write(reading.wall, JournalLine::kGone, state, reading.device);
        return;
    case LinkPhase::Capturing:
    case LinkPhase::Polling:
        break;
    }
    const QString kind = reading.link == LinkPhase::Polling ? JournalLine::kPolling : JournalLine::kOpened;
    if (was == LinkPhase::DeviceGone) {
        write(reading.wall, JournalLine::kBack, state);
    } else if (was == LinkPhase::Polling || was == LinkPhase::Capturing) {
        write(reading.wall, kind, state, QStringLiteral("the receive mode chosen"));
    } else {
        write(reading.wall, kind, state, m_nextBy.isEmpty() ? QStringLiteral("a click") : m_nextBy);
    }
    m_nextBy.clear();
}

void JournalRecorder::writeChanged(const HealthReading &reading, const QString &state)
{
    if (reading.link != LinkPhase::Capturing || state == m_writeState)
        return;
    if ((state == JournalLine::sHeld || state == JournalLine::sDropped) && m_writeState != JournalLine::sHeld
        && m_writeState != JournalLine::sDropped)
        m_droppedAtHold = m_last.droppedBytes;
    if (state == JournalLine::sHeld) {
        write(reading.wall, JournalLine::kHeld, state, reading.heldReason);
    } else if (state == JournalLine::sDropped) {
        write(reading.wall, JournalLine::kDropped, state, QStringLiteral("%1 bytes lost since start").arg(reading.droppedBytes));
    } else if (state == JournalLine::sFallback) {
        write(reading.wall, JournalLine::kFallback, state, reading.fallbackReason);
    } else if (m_writeState == JournalLine::sFallback) {
        write(reading.wall, JournalLine::kDayFile, state);
    } else {
        write(reading.wall, JournalLine::kWriting, state);
    }
    m_writeState = state;
}

void JournalRecorder::stop(const QDateTime &wall)
{
    if (!m_started || m_stopped)
        return;
    write(wall, JournalLine::kStopped, JournalLine::sStopped, m_who.program);
    m_stopped = true;
}

void JournalRecorder::write(const QDateTime &wall, const QString &kind, const QString &state, const QString &detail)
{
    m_lastWriteAt = m_now;
    if (m_writer.append({ .when = wall, .kind = kind, .state = state, .detail = detail }))
        m_problemSaid = false;
}

QString JournalRecorder::takeProblem()
{
    if (!m_writer.failing() || m_problemSaid)
        return {};
    m_problemSaid = true;
    return m_writer.errorString();
}
