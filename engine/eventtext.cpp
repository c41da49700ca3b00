#include "eventtext.h"

#include "mscomm.h"

#include <utility>

namespace {
EventTexts::Entry event(QString text) { return { .isError = false, .text = std::move(text) }; }
EventTexts::Entry error(QString text) { return { .isError = true, .text = std::move(text) }; }
}

EventTexts::Entry EventTexts::forCode(int code)
{
    switch (code) {
    case MSComm::EvSend: return event(QStringLiteral(" Send "));
    case MSComm::EvReceive: return event(QStringLiteral(" Receive "));
    case MSComm::EvCTS: return event(QStringLiteral("Change in CTS Detected"));
    case MSComm::EvDSR: return event(QStringLiteral("Change in DSR Detected"));
    case MSComm::EvCD: return event(QStringLiteral("Change in CD Detected"));
    case MSComm::EvRing: return event(QStringLiteral("The Phone is Ringing"));
    case MSComm::EvEOF: return event(QStringLiteral("End of File Detected"));
    case MSComm::EvDeviceReconnected: return event(QStringLiteral("Device Reconnected"));
    case MSComm::ErBreak: return error(QStringLiteral("Break Received"));
    case MSComm::ErCTSTO: return error(QStringLiteral("CTS Timeout"));
    case MSComm::ErDSRTO: return error(QStringLiteral("DSR Timeout"));
    case MSComm::ErFrame: return error(QStringLiteral("Framing Error"));
    case MSComm::ErOverrun: return error(QStringLiteral("Overrun Error"));
    case MSComm::ErCDTO: return error(QStringLiteral("Carrier Detect Timeout"));
    case MSComm::ErRxOver: return error(QStringLiteral("Receive Buffer Overflow"));
    case MSComm::ErRxParity: return error(QStringLiteral("Parity Error"));
    case MSComm::ErTxFull: return error(QStringLiteral("Transmit Buffer Full"));
    case MSComm::ErDCB: return error(QStringLiteral("Error retrieving DCB"));
    default: return error(QStringLiteral("Unknown error or event"));
    }
}
