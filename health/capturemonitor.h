#pragma once

#include "alarmevent.h"
#include "alertcommand.h"
#include "capturehealth.h"
#include "healthalarms.h"

#include <QObject>
#include <QString>

#include <optional>

class Notifier;

// The capture health of one channel with its alarms, and where the alarms go:
// a desktop notification and the alert command. The window feeds it chunks as
// they are captured and a reading at every clock tick; the panel and the tray
// show what it says after changed().
class CaptureMonitor : public QObject
{
    Q_OBJECT

public:
    // How the state looks: the panel's text colour and the tray icon's.
    enum class Tone { Good, Notice, Off, Warning, Alarm };

    // channel: its number, as the alert command gets it; caption: its name for people.
    CaptureMonitor(int channel, const QString &caption, QObject *parent = nullptr);

    CaptureHealth &health() { return m_health; }
    const CaptureHealth &health() const { return m_health; }
    // Where notifications go; none when null. Not owned.
    void setNotifier(Notifier *notifier);
    // why: what was wrong with the stored setting, when it counts as off for that.
    void setAlarmMinutes(int minutes, const QString &why = {})
    {
        m_alarms.setMinutes(minutes);
        m_settingNote = why;
    }
    int alarmMinutes() const { return m_alarms.minutes(); }
    void setAlertProgram(const QString &program) { m_alert.setProgram(program); }

    // A chunk the capture took; cheap enough for every chunk.
    void chunk(CaptureLog::Chunk fate, qint64 bytes) { m_health.chunk(fate, bytes); }
    // The clock tick: works the state out, raises and clears alarms, then changed()
    // when an alarm was sent or anything the texts and the tone show is new.
    void update(const HealthReading &reading);
    // The day file's count, whenever it comes: changed() at once when the panel shows it otherwise.
    void setDayFileCount(const DayFileCount &count);

    // What the panel and the tray show: here, or a capture service's as its viewer hears it.
    struct Texts
    {
        Tone tone = Tone::Off;
        QString state;
        QString counts;
        QString lastRecord;
        QString toolTip;
    };
    Texts texts() const
    {
        return { .tone = tone(), .state = stateText(), .counts = m_health.countsText(),
                 .lastRecord = m_health.lastRecordText(), .toolTip = toolTip() };
    }

    Tone tone() const;
    QString stateText() const;
    QString toolTip() const;
    bool alarmRaised() const { return m_alarms.anyRaised(); }

Q_SIGNALS:
    void changed();
    // Every alarm raised or cleared, after it has been sent on.
    void alarm(const AlarmEvent &event);

private:
    // What the panel and the tray show, short of their texts.
    struct Shown
    {
        CaptureHealth::TextInputs health;
        bool anyRaised = false;
        QString quiet; // the quiet alarm's text, while it is raised
        int minutes = 0;
        QString settingNote;
        QString alertProgram;
        QString alertError;
        QString notifyError;
        bool operator==(const Shown &) const = default;
    };
    Shown shownNow() const;
    // changed() when something was sent or what is shown moved since the last one.
    void publish(bool sent);
    void send(const AlarmEvent &event);

    const int m_channel;
    const QString m_caption;
    CaptureHealth m_health;
    HealthAlarms m_alarms;
    AlertCommand m_alert;
    Notifier *m_notifier = nullptr;
    QString m_notifyError; // the last notification that failed, until one works
    QString m_settingNote;
    std::optional<Shown> m_shown; // as at the last changed()
};
