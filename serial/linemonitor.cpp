/*
 * Turns polled readings of a LineSource into event codes by comparing each with the one before.
 * start() takes the baseline and runs the timer, poll() compares, stores the new reading and
 * emits, and stop() drops the source. Modem lines and counters are tracked apart, so a device that
 * offers just one of them is still watched.
 */
#include "linemonitor.h"

#include "commcodes.h"

#include <QPointer>

#include <vector>

LineMonitor::LineMonitor(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kPollInterval);
    connect(&m_timer, &QTimer::timeout, this, &LineMonitor::poll);
}

void LineMonitor::start(std::unique_ptr<LineSource> source)
{
    stop();
    m_source = std::move(source);
    if (!m_source)
        return;
    m_haveLines = m_source->readModemLines(&m_lines);
    m_haveCounters = m_source->readCounters(&m_counters);
    if (m_haveLines || m_haveCounters)
        m_timer.start();
    else
        m_source.reset();
}

void LineMonitor::stop()
{
    m_timer.stop();
    m_source.reset();
    m_haveLines = false;
    m_haveCounters = false;
}

void LineMonitor::poll()
{
    if (!m_source)
        return;
    // Codes are gathered first and emitted last, once the new readings are stored, so a handler
    // that runs a nested event loop or calls start() or stop() cannot disturb the comparison.
    std::vector<int> codes;
    if (m_haveLines) {
        ModemLines now;
        if (m_source->readModemLines(&now)) {
            if (now.cts != m_lines.cts)
                codes.push_back(CommCodes::EvCTS);
            if (now.dsr != m_lines.dsr)
                codes.push_back(CommCodes::EvDSR);
            if (now.cd != m_lines.cd)
                codes.push_back(CommCodes::EvCD);
            if (now.ri && !m_lines.ri)
                codes.push_back(CommCodes::EvRing);
            m_lines = now;
        } else {
            // One failed reading ends the watch on the modem lines until the next start().
            m_haveLines = false;
        }
    }
    if (m_haveCounters) {
        LineCounters now;
        if (m_source->readCounters(&now)) {
            // A rise from 3 to 7 between two polls gives one event, not four.
            if (now.brk != m_counters.brk)
                codes.push_back(CommCodes::ErBreak);
            if (now.frame != m_counters.frame)
                codes.push_back(CommCodes::ErFrame);
            if (now.overrun != m_counters.overrun)
                codes.push_back(CommCodes::ErOverrun);
            if (now.bufOverrun != m_counters.bufOverrun)
                codes.push_back(CommCodes::ErRxOver);
            if (now.parity != m_counters.parity)
                codes.push_back(CommCodes::ErRxParity);
            m_counters = now;
        } else {
            m_haveCounters = false;
        }
    }
    if (!m_haveLines && !m_haveCounters)
        stop();
    // A handler may delete the monitor, so self is checked before the next code is emitted.
    QPointer<LineMonitor> self(this);
    for (int code : codes) {
        Q_EMIT lineEvent(code);
        if (!self)
            return;
    }
}
