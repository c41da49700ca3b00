#pragma once

class ChannelControl;
struct LinkState;

// The polling loop both open/close buttons enter. Each pass yields to the event
// queue once, waiting for the next event instead of spinning; while channel 1 is
// in polling mode every pass reads channel 1 into its box, and while channel 2 is,
// channel 2 into its own. Loops nest: a click handled inside a yield runs its own
// loop there, and raising StopPolling ends every loop at its next test.
class PollLoop
{
public:
    PollLoop(LinkState &link, ChannelControl &channel1, ChannelControl &channel2);

    void PollPort();
    // How deep the loops are nested right now.
    int depth() const { return m_depth; }

private:
    void yieldOnce();
    void readChannel2();

    LinkState &m_link;
    ChannelControl &m_channel1;
    ChannelControl &m_channel2;
    int m_depth = 0;
};
