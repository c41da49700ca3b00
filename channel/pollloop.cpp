#include "pollloop.h"

#include "channelcontrol.h"
#include "linkstate.h"

#include <QCoreApplication>
#include <QEventLoop>

PollLoop::PollLoop(LinkState &link, ChannelControl &lead, QList<ChannelControl *> others)
    : m_link(link)
    , m_lead(lead)
    , m_others(std::move(others))
{
}

void PollLoop::yieldOnce()
{
    // Sleeps until something happens (data, a click, a key, a timer) instead of
    // burning a core, then handles what is pending.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void PollLoop::readOthers()
{
    for (ChannelControl *channel : m_others) {
        if (channel->PortMode == 1)
            channel->pollRead(false);
    }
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
            readOthers();
            if (m_lead.PortMode == 1)
                break;
        }
        // Polling phase.
        for (;;) {
            if (m_link.StopPolling) {
                --m_depth;
                return;
            }
            yieldOnce();
            m_lead.pollRead(true);
            readOthers();
            if (m_lead.PortMode == 0)
                break;
        }
    }
}
