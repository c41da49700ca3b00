#pragma once

// The event and error codes a port reports through MSComm::CommEvent(), named
// once here for the port, the line monitor and the remote-lines decoder alike.
namespace CommCodes {
enum Code : int {
    EvSend = 1,
    EvReceive = 2,
    EvCTS = 3,
    EvDSR = 4,
    EvCD = 5,
    EvRing = 6,
    EvEOF = 7,
    ErBreak = 1001,
    ErCTSTO = 1002,
    ErDSRTO = 1003,
    ErFrame = 1004,
    ErOverrun = 1006,
    ErCDTO = 1007,
    ErRxOver = 1008,
    ErRxParity = 1009,
    ErTxFull = 1010,
    ErDCB = 1011,
    ErDeviceRemoved = 1100,    // our own: the device went away while open
    EvDeviceReconnected = 1101 // our own: the device came back and was reopened
};
}
