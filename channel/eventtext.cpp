#include "eventtext.h"

#include "mscomm.h"

EventTexts::Entry EventTexts::forCode(int code)
{
    switch (code) {
    case MSComm::EvSend: return { false, QStringLiteral(" Send ") };
    case MSComm::EvReceive: return { false, QStringLiteral(" Receive ") };
    case MSComm::EvCTS: return { false, QStringLiteral("Change in CTS Detected") };
    case MSComm::EvDSR: return { false, QStringLiteral("Change in DSR Detected") };
    case MSComm::EvCD: return { false, QStringLiteral("Change in CD Detected") };
    case MSComm::EvRing: return { false, QStringLiteral("The Phone is Ringing") };
    case MSComm::EvEOF: return { false, QStringLiteral("End of File Detected") };
    case MSComm::EvDeviceReconnected: return { false, QStringLiteral("Device Reconnected") };
    case MSComm::ErBreak: return { true, QStringLiteral("Break Received") };
    case MSComm::ErCTSTO: return { true, QStringLiteral("CTS Timeout") };
    case MSComm::ErDSRTO: return { true, QStringLiteral("DSR Timeout") };
    case MSComm::ErFrame: return { true, QStringLiteral("Framing Error") };
    case MSComm::ErOverrun: return { true, QStringLiteral("Overrun Error") };
    case MSComm::ErCDTO: return { true, QStringLiteral("Carrier Detect Timeout") };
    case MSComm::ErRxOver: return { true, QStringLiteral("Receive Buffer Overflow") };
    case MSComm::ErRxParity: return { true, QStringLiteral("Parity Error") };
    case MSComm::ErTxFull: return { true, QStringLiteral("Transmit Buffer Full") };
    case MSComm::ErDCB: return { true, QStringLiteral("Error retrieving DCB") };
    default: return { true, QStringLiteral("Unknown error or event") };
    }
}
