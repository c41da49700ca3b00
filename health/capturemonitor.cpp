#include "capturemonitor.h"

#include "notifier.h"

#include <QStringList>

CaptureMonitor::CaptureMonitor(int channel, const QString &caption, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_caption(caption)
{
}

void CaptureMonitor::setNotifier(Notifier *notifier)
{
    if (m_notifier)
        disconnect(m_notifier, nullptr, this, nullptr);
    m_notifier = notifier;
    if (!m_notifier)
        return;
    m_notifyError = m_notifier->knownProblem();
    connect(m_notifier, &Notifier::failed, this, [this](const QString &description) {
        m_notifyError = description;
        Q_EMIT changed();
    });
    connect(m_notifier, &Notifier::delivered, this, [this] {
        if (m_notifyError.isEmpty())
            return;
        m_notifyError.clear();
        Q_EMIT changed();
    });
}

void CaptureMonitor::update(const HealthReading &reading)
{
    m_health.update(reading);
    const QList<AlarmEvent> events = m_alarms.update(m_health);
    for (const AlarmEvent &event : events)
        send(event);
    publish(!events.isEmpty());
}

void CaptureMonitor::setDayFileCount(const DayFileCount &count)
{
    m_health.setDayFileCount(count);
    // Before the first tick there is nothing shown to bring up to date.
    if (m_shown)
        publish(false);
}

void CaptureMonitor::publish(bool sent)
{
    // The panel's and the tray's texts cost more than this comparison: most seconds nothing shown moved.
    Shown shown = shownNow();
    if (!sent && m_shown == shown)
        return;
    m_shown = std::move(shown);
    Q_EMIT changed();
}

CaptureMonitor::Shown CaptureMonitor::shownNow() const
{
    return { .health = m_health.textInputs(),
             .anyRaised = m_alarms.anyRaised(),
             .quiet = m_alarms.quietRaised() ? m_alarms.quietText() : QString(),
             .minutes = m_alarms.minutes(),
             .settingNote = m_settingNote,
             .alertProgram = m_alert.program(),
             .alertError = m_alert.errorString(),
             .notifyError = m_notifyError };
}

void CaptureMonitor::send(const AlarmEvent &event)
{
    // A device name from the store may be any length; what goes out is cut the same way everywhere.
    const QString detail = AlertCommand::fitted(event.detail);
    if (m_notifier)
        m_notifier->notify(event.summary(), m_caption + QStringLiteral(": ") + detail, event.raises());
    // Started and left to run; a failure is only said in the tooltip.
    m_alert.run(event.name(), QString::number(m_channel), detail);
    Q_EMIT alarm(event);
}

CaptureMonitor::Tone CaptureMonitor::tone() const
{
    if (m_alarms.anyRaised())
        return Tone::Alarm;
    switch (m_health.state()) {
    case CaptureHealth::State::Capturing:
        return Tone::Good;
    case CaptureHealth::State::Polling:
        return Tone::Notice;
    case CaptureHealth::State::Closed:
        return Tone::Off;
    case CaptureHealth::State::ClosedByCancel:
    case CaptureHealth::State::DeviceGone:
    case CaptureHealth::State::Holding:
        return Tone::Warning;
    case CaptureHealth::State::Dropping:
        return Tone::Alarm;
    }
    return Tone::Off;
}

QString CaptureMonitor::stateText() const
{
    const CaptureHealth::State state = m_health.state();
    // A quiet line is the news while the channel otherwise looks fine.
    if (m_alarms.quietRaised() && (state == CaptureHealth::State::Capturing || state == CaptureHealth::State::Polling))
        return m_alarms.quietText();
    return m_health.stateText();
}

QString CaptureMonitor::toolTip() const
{
    // It begins with what the panel says; the capture's own state follows when an alarm says more.
    QStringList lines { stateText() };
    if (const QString capture = m_health.stateText(); capture != lines.constFirst())
        lines.append(capture);
    lines.append(m_health.details());
    lines.append(m_alarms.minutes() > 0
                     ? QStringLiteral("Alarm after %1 min without a record").arg(m_alarms.minutes())
                     : QStringLiteral("Alarm: off"));
    if (!m_settingNote.isEmpty())
        lines.append(m_settingNote);
    if (!m_alert.program().isEmpty())
        lines.append(QStringLiteral("Alert command: %1").arg(m_alert.program()));
    if (!m_alert.errorString().isEmpty())
        lines.append(m_alert.errorString());
    if (!m_notifyError.isEmpty())
        lines.append(m_notifyError);
    return lines.join(QLatin1Char('\n'));
}
