#include "capturehealth.h"

#include "healthtexts.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {
constexpr qint64 kMinute = 60 * 1000; // milliseconds

QString countsOf(qint64 records, qint64 bytes)
{
    return QStringLiteral("%1, %2").arg(HealthTexts::count(records, "record", "records"), HealthTexts::bytes(bytes));
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The reason with the capture folder left out of the paths it names: the panel is narrow.
QString withoutFolder(QString reason, const QString &dayFile)
{
    if (dayFile.isEmpty())
        return reason;
    return reason.replace(QDir::toNativeSeparators(QFileInfo(dayFile).path()) + QDir::separator(), QString());
}
}

void CaptureHealth::update(const HealthReading &reading)
{
    const qint64 now = reading.monotonic;
    if (m_started && reading.dayFile != m_reading.dayFile && !m_reading.dayFile.isEmpty())
        newDay();

    const qint64 newChunks = m_chunks - m_chunksSeen;
    const bool arrived = newChunks > 0 || reading.bytesIn != m_bytesInSeen;
    if (newChunks > 0) {
        m_recordsToday += newChunks;
        m_bytesToday += m_chunkBytes - m_chunkBytesSeen;
        // Within the second before this tick: as close as the panel shows it.
        m_lastRecordWall = reading.wall;
        m_lastRecordAt = now;
    }
    m_chunksSeen = m_chunks;
    m_chunkBytesSeen = m_chunkBytes;
    m_bytesInSeen = reading.bytesIn;

    if (!reading.listening())
        m_quietSince = -1;
    else if (arrived || m_quietSince < 0)
        m_quietSince = now;

    // A device that never came at an unattended open is as missing as one that went.
    if (!reading.deviceMissing())
        m_goneSince = -1;
    else if (m_goneSince < 0)
        m_goneSince = now;

    // A streak of held chunks begins where the last tick found none held.
    if (reading.heldBytes == 0)
        m_droppedAtStreak = reading.droppedBytes;
    m_holding = reading.heldBytes > 0;

    m_reading = reading;
    m_started = true;
    m_state = evaluate();
}

void CaptureHealth::newDay()
{
    m_recordsToday = 0;
    m_bytesToday = 0;
}

CaptureHealth::State CaptureHealth::evaluate() const
{
    // What the capture loses or holds counts before the port: held bytes wait even with the port closed.
    if (m_holding && m_reading.droppedBytes > m_droppedAtStreak)
        return State::Dropping;
    if (m_holding)
        return State::Holding;
    switch (m_reading.link) {
    case LinkPhase::Closed:
    case LinkPhase::OpenRetrying:
        return State::Closed;
    case LinkPhase::DeviceGone:
        return State::DeviceGone;
    case LinkPhase::ClosedByCancel:
        return State::ClosedByCancel;
    case LinkPhase::Polling:
        return State::Polling;
    case LinkPhase::Capturing:
        break;
    }
    return State::Capturing;
}

qint64 CaptureHealth::quietFor() const
{
    return m_quietSince < 0 ? 0 : m_reading.monotonic - m_quietSince;
}

qint64 CaptureHealth::goneFor() const
{
    return m_goneSince < 0 ? 0 : m_reading.monotonic - m_goneSince;
}

qint64 CaptureHealth::minutesSinceRecord() const
{
    return hasRecordToday() ? (m_reading.monotonic - m_lastRecordAt) / kMinute : 0;
}

CaptureHealth::TextInputs CaptureHealth::textInputs() const
{
    const bool hasRecord = m_lastRecordWall.isValid();
    return { .state = m_state,
             .lastFate = m_lastFate,
             .dayFile = m_reading.dayFile,
             .fallbackFile = m_reading.fallbackFile,
             .fallbackReason = m_reading.fallbackReason,
             .device = m_reading.device,
             .heldReason = m_reading.heldReason,
             .link = m_reading.link,
             .heldBytes = m_reading.heldBytes,
             .droppedBytes = m_reading.droppedBytes,
             .droppedAtStreak = m_droppedAtStreak,
             .recordsToday = m_recordsToday,
             .bytesToday = m_bytesToday,
             .fileCount = m_fileCount,
             .lastRecordWall = m_lastRecordWall,
             .lastRecordToday = hasRecord && m_lastRecordWall.date() == m_reading.wall.date(),
             .agoStep = hasRecord ? HealthTexts::agoStep(m_reading.monotonic - m_lastRecordAt) : 0,
             .goneStep = m_reading.link == LinkPhase::DeviceGone ? HealthTexts::durationStep(goneFor()) : 0 };
}

QString CaptureHealth::stateText() const
{
    switch (m_state) {
    case State::Capturing:
        if (m_lastFate == CaptureLog::Chunk::ToFallback)
            return QStringLiteral("Capturing into %1: %2").arg(fileName(m_reading.fallbackFile), fallbackText());
        return QStringLiteral("Capturing into %1").arg(fileName(m_reading.dayFile));
    case State::Polling:
        return QStringLiteral("Shown but not captured (polling mode)");
    case State::Closed:
        return m_reading.link == LinkPhase::OpenRetrying ? QStringLiteral("Port closed, trying to open it")
                                      : QStringLiteral("Port closed");
    case State::ClosedByCancel:
        return QStringLiteral("Port closed by Cancel: the next click on OffCom resets the channel");
    case State::DeviceGone:
        return QStringLiteral("Device gone, retrying");
    case State::Holding:
        return QStringLiteral("Holding %1: %2")
            .arg(HealthTexts::bytes(m_reading.heldBytes), withoutFolder(m_reading.heldReason, m_reading.dayFile));
    case State::Dropping:
        return QStringLiteral("%1 dropped: %2")
            .arg(HealthTexts::bytes(m_reading.droppedBytes - m_droppedAtStreak),
                 withoutFolder(m_reading.heldReason, m_reading.dayFile));
    }
    return {};
}

QString CaptureHealth::fallbackText() const
{
    if (m_reading.fallbackReason.isEmpty())
        return QStringLiteral("the day file is missing");
    return withoutFolder(m_reading.fallbackReason, m_reading.dayFile);
}

bool CaptureHealth::dayFileCounted() const
{
    return !m_reading.dayFile.isEmpty() && m_fileCount.path == m_reading.dayFile && m_fileCount.records >= 0;
}

QString CaptureHealth::countsText() const
{
    const bool file = dayFileCounted();
    return QStringLiteral("Today: %1").arg(countsOf(file ? m_fileCount.records : m_recordsToday,
                                                    file ? m_fileCount.bytes : m_bytesToday));
}

QString CaptureHealth::lastRecordText() const
{
    if (!m_lastRecordWall.isValid())
        return QStringLiteral("No record yet");
    const bool today = m_lastRecordWall.date() == m_reading.wall.date();
    const QString when = m_lastRecordWall.toString(today ? QStringLiteral("HH:mm") : QStringLiteral("MM/dd HH:mm"));
    return QStringLiteral("Last record %1, %2").arg(when, HealthTexts::ago(m_reading.monotonic - m_lastRecordAt));
}

QString CaptureHealth::details() const
{
    QStringList lines { countsText() };
    if (dayFileCounted())
        lines.append(QStringLiteral("Captured today by this run: %1").arg(countsOf(m_recordsToday, m_bytesToday)));
    else if (!m_reading.dayFile.isEmpty() && m_fileCount.path == m_reading.dayFile && !m_fileCount.why.isEmpty())
        lines.append(QStringLiteral("Counts of this run only: %1").arg(withoutFolder(m_fileCount.why, m_reading.dayFile)));
    lines.append(lastRecordText());
    if (!m_reading.dayFile.isEmpty())
        lines.append(QStringLiteral("Day file: %1").arg(QDir::toNativeSeparators(m_reading.dayFile)));
    if (m_reading.heldBytes > 0)
        lines.append(QStringLiteral("Held: %1").arg(m_reading.heldReason));
    if (m_reading.link == LinkPhase::DeviceGone)
        lines.append(QStringLiteral("Gone: %1, for %2").arg(m_reading.device, HealthTexts::duration(goneFor())));
    if (m_reading.droppedBytes > 0)
        lines.append(QStringLiteral("Dropped since start: %1").arg(HealthTexts::bytes(m_reading.droppedBytes)));
    return lines.join(QLatin1Char('\n'));
}
