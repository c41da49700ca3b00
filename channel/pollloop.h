#pragma once

#include <QList>

class ChannelControl;
struct LinkState;

// The polling loop every open/close button enters. Each pass yields to the event
// queue once, waiting for the next event instead of spinning. The lead channel's mode
// decides the loop's phase: while it is in polling mode every pass reads it into its
// box (an empty read too); each other channel in polling mode is read into its own
// on every pass. Loops nest: a click handled inside a yield runs its own
// loop there, and raising StopPolling ends every loop at its next test.
class PollLoop
{
public:
    PollLoop(LinkState &link, ChannelControl &lead, QList<ChannelControl *> others);

    void PollPort();
    // How deep the loops are nested right now.
    int depth() const { return m_depth; }

private:
    void yieldOnce();
    void readOthers();

    LinkState &m_link;
    ChannelControl &m_lead;
    const QList<ChannelControl *> m_others;
    int m_depth = 0;
};
