/*
 * Compares the caller's counts with the ones last said to decide whether a box opens.
 */
#include "capturefailurebox.h"

#include <utility>

bool CaptureFailureBox::opens(qint64 faults, qint64 droppedChunks)
{
    const bool newFault = faults != m_faultSaid;
    const bool newLoss = droppedChunks > m_droppedSaid && m_lossFault != faults;
    if (!newFault && !newLoss)
        return false;
    if (m_open) {
        // The counts are not stored here, so opens() still finds them new after closed().
        m_again = true;
        return false;
    }
    m_faultSaid = faults;
    if (droppedChunks > m_droppedSaid) {
        m_droppedSaid = droppedChunks;
        m_lossFault = faults;
    }
    m_open = true;
    return true;
}

bool CaptureFailureBox::closed()
{
    m_open = false;
    return std::exchange(m_again, false);
}
