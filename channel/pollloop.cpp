#include "pollloop.h"

#include "channelcontrol.h"
#include "linkstate.h"

#include <QCoreApplication>
#include <QEventLoop>

PollLoop::PollLoop(LinkState &link, ChannelControl &channel1, ChannelControl &channel2)
    : m_link(link)
    , m_channel1(channel1)
    , m_channel2(channel2)
{
}

void PollLoop::yieldOnce()
{
    // Sleeps until something happens (data, a click, a key, a timer) instead of
    // burning a core, then handles what is pending.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void PollLoop::readChannel2()
{
    if (m_channel2.PortMode == 1)
        m_channel2.pollRead(false);
}

void PollLoop::PollPort()
{
    ++m_depth;
    for (;;) {
        // Waiting phase.
        for (;;) {
            if (m_link.StopPolling) {
                --m_depth;
                return;
            }
            yieldOnce();
            readChannel2();
            if (m_channel1.PortMode == 1)
                break;
        }
        // Polling phase.
        for (;;) {
            if (m_link.StopPolling) {
                --m_depth;
                return;
            }
            yieldOnce();
            m_channel1.pollRead(true);
            readChannel2();
            if (m_channel1.PortMode == 0)
                break;
        }
    }
}
