#pragma once

#include "linesource.h"

#include <QObject>
#include <QTimer>

#include <memory>

// Watches a device's modem lines and error counters at a modest rate and reports
// each change as a port event code (CommCodes): CTS, DSR, CD, ring (RI rising),
// break, framing, overrun, receive buffer overflow, parity.
// What the source cannot read is left alone; with nothing left, polling stops.
class LineMonitor : public QObject
{
    Q_OBJECT

public:
    explicit LineMonitor(QObject *parent = nullptr);

    // Takes the first reading as the baseline (no events for it) and starts polling.
    void start(std::unique_ptr<LineSource> source);
    void stop();
    bool isActive() const { return m_timer.isActive(); }
    // One reading; the timer calls it.
    void poll();

Q_SIGNALS:
    void lineEvent(int code);

private:
    static const int kPollInterval = 50; // milliseconds
    std::unique_ptr<LineSource> m_source;
    QTimer m_timer;
    bool m_haveLines = false;
    bool m_haveCounters = false;
    ModemLines m_lines;
    LineCounters m_counters;
};
