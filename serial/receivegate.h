#pragma once

// When MSComm may raise its receive notification. The handler may sit in a nested
// event loop (a prompt) for hours, so no notification is raised inside it: what
// comes meanwhile (more data, an end-of-file mark, the device's removal) is
// deferred and delivered once the handler has returned. Apart from that, at most
// one queued delivery is on its way at a time.
class ReceiveGate
{
public:
    enum class Deferred {
        Receive,   // bytes came while the handler ran: notify once more after it
        EndOfFile, // an EOF mark came behind data still to be handed out
        Removal    // the device went away while the handler ran
    };

    // A receive handler is running (perhaps inside a nested loop).
    bool handling() const { return m_handling; }
    void enter()
    {
        m_handling = true;
        m_deferred &= ~bit(Deferred::Receive);
    }
    void leave() { m_handling = false; }

    // True when no queued delivery is on its way yet: the caller posts one.
    bool claimPost()
    {
        if (m_posted)
            return false;
        m_posted = true;
        return true;
    }
    // The queued delivery runs.
    void postArrived() { m_posted = false; }

    void defer(Deferred what) { m_deferred |= bit(what); }
    // Whether it was deferred; it is not any more.
    bool take(Deferred what)
    {
        const bool was = m_deferred & bit(what);
        m_deferred &= ~bit(what);
        return was;
    }

private:
    static constexpr unsigned bit(Deferred what) { return 1u << unsigned(what); }

    bool m_handling = false;
    bool m_posted = false;
    unsigned m_deferred = 0; // bits of Deferred
};
