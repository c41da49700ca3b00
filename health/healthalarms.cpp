#include "healthalarms.h"

#include "capturehealth.h"
#include "healthtexts.h"

namespace {
constexpr qint64 kMinute = 60 * 1000; // milliseconds
}

void HealthAlarms::setMinutes(int minutes)
{
    m_minutes = qMax(0, minutes);
    if (m_minutes == 0) {
        // Off: what was raised is forgotten without a notice.
        m_quiet = m_holding = m_dropping = m_gone = false;
    }
}

QString HealthAlarms::quietText() const
{
    return QStringLiteral("No record for %1").arg(HealthTexts::duration(m_quietFor));
}

QList<AlarmEvent> HealthAlarms::update(const CaptureHealth &health)
{
    QList<AlarmEvent> events;
    if (m_minutes == 0)
        return events;
    const qint64 limit = m_minutes * kMinute;
    const HealthReading &reading = health.reading();
    const bool listening = reading.listening();
    const qint64 quiet = health.quietFor();

    if (m_quiet && (!listening || quiet < m_quietFor)) {
        // Something arrived: said once. A port closed or a device gone meanwhile says itself.
        if (listening)
            events.append({ AlarmEvent::Kind::RecordsAgain,
                            QStringLiteral("Records again after %1 without one").arg(HealthTexts::duration(m_quietFor)) });
        m_quiet = false;
    }
    m_quietFor = quiet;
    if (!m_quiet && listening && quiet >= limit) {
        m_quiet = true;
        events.append({ AlarmEvent::Kind::QuietLine, quietText() });
    }

    const bool holding = reading.heldBytes > 0;
    const bool dropping = health.state() == CaptureHealth::State::Dropping;
    if (!holding && (m_holding || m_dropping)) {
        events.append({ AlarmEvent::Kind::CaptureAgain,
                        m_dropping ? QStringLiteral("The day file takes the capture again; bytes were lost")
                                   : QStringLiteral("The day file takes the capture again; nothing was lost") });
        m_holding = m_dropping = false;
    }
    if (holding && !m_holding) {
        m_holding = true;
        events.append({ AlarmEvent::Kind::Holding, health.stateText() });
    }
    if (dropping && !m_dropping) {
        m_dropping = true;
        events.append({ AlarmEvent::Kind::Dropping, health.stateText() });
    }

    const bool missing = reading.deviceMissing();
    if (m_gone && !missing) {
        if (reading.listening())
            events.append({ AlarmEvent::Kind::DeviceBack, QStringLiteral("%1 is back").arg(reading.device) });
        m_gone = false;
    }
    if (!m_gone && missing && health.goneFor() >= limit) {
        m_gone = true;
        events.append({ AlarmEvent::Kind::DeviceGone, QStringLiteral("%1 gone for %2")
                                                          .arg(reading.device, HealthTexts::duration(health.goneFor())) });
    }
    return events;
}
