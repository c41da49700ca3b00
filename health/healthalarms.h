#pragma once

#include "alarmevent.h"

#include <QList>
#include <QtGlobal>

class CaptureHealth;

// When the capture health raises an alarm and when it clears it: a line quiet
// for the set minutes, a device gone for as long (or missing at an unattended
// open), the capture starting to hold
// or to drop bytes. Each alarm is raised once per streak and cleared once, with
// its notice, when the streak ends; 0 minutes turns every alarm off. Runs at the
// clock tick, after CaptureHealth::update, on the time the health was read at.
class HealthAlarms
{
public:
    void setMinutes(int minutes);
    int minutes() const { return m_minutes; }

    // The alarms raised and cleared since the last tick, in that order.
    QList<AlarmEvent> update(const CaptureHealth &health);

    bool quietRaised() const { return m_quiet; }
    bool anyRaised() const { return m_quiet || m_holding || m_dropping || m_gone; }
    // "No record for 30 min", while the quiet alarm is raised.
    QString quietText() const;

private:
    int m_minutes = 0;
    bool m_quiet = false;
    bool m_holding = false;
    bool m_dropping = false;
    bool m_gone = false;
    qint64 m_quietFor = 0; // milliseconds, at the last tick
};
