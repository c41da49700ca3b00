#pragma once

#include <QtGlobal>

// A host on 127.0.0.1 that drops SYNs, without root: a listening socket with a
// backlog of 0 that never accepts, its queue filled by one connection of its own.
// Linux drops every further SYN, so a connect to port() neither succeeds nor is
// refused: it waits until the caller gives up, as for a host gone from the LAN.
class SilentHost
{
public:
    SilentHost();
    ~SilentHost();
    SilentHost(const SilentHost &) = delete;
    SilentHost &operator=(const SilentHost &) = delete;

    bool isValid() const { return m_filler >= 0; }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_filler = -1;
    quint16 m_port = 0;
};
