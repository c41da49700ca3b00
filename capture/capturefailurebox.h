#pragma once

#include <QtGlobal>

// When a failing capture brings a box. Said once until a capture works again: a
// disk that stays full must not bring a box for every chunk. The first chunk lost
// at the held chunks' limit is said once more, so a loss is never silent. One box
// at a time: what comes while it is open is looked at again once it closes.
// Holds no widget; the caller shows the box.
class CaptureFailureBox
{
public:
    // A chunk failed with the capture's fault and drop counts as they are now
    // (CaptureLog::faults(), droppedChunks()). True when a box is to open now;
    // the caller then calls closed() once it has.
    bool opens(qint64 faults, qint64 droppedChunks);
    // The box was answered. True when something new came while it was open: the
    // caller asks opens() again with the counts of then.
    bool closed();
    bool isOpen() const { return m_open; }

private:
    bool m_open = false;
    bool m_again = false;       // something new came while the box was open
    qint64 m_faultSaid = 0;     // the fault last said; none again until the next
    qint64 m_droppedSaid = 0;   // chunks lost at the held limit when last said
    qint64 m_lossFault = 0;     // the fault whose first loss was said
};
