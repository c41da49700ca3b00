#pragma once

#include "linesource.h"

#include <memory>

// Modem lines and error counts a test sets by hand, read by the monitor through the
// same seam as the driver's: a pseudo-terminal cannot produce them.
struct FedLines
{
    ModemLines lines;
    LineCounters counters;
    bool hasLines = true;
    bool hasCounters = true;
    int reads = 0; // counter readings taken, so a test can wait for the next polls
};

class FedLineSource : public LineSource
{
public:
    explicit FedLineSource(std::shared_ptr<FedLines> state) : m_state(std::move(state)) {}
    bool readModemLines(ModemLines *lines) override
    {
        if (!m_state->hasLines)
            return false;
        *lines = m_state->lines;
        return true;
    }
    bool readCounters(LineCounters *counters) override
    {
        ++m_state->reads;
        if (!m_state->hasCounters)
            return false;
        *counters = m_state->counters;
        return true;
    }

private:
    std::shared_ptr<FedLines> m_state;
};
