#include "capturereading.h"

#include "capturelog.h"
#include "channelengine.h"
#include "mscomm.h"

HealthReading CaptureReading::read(const ChannelEngine &engine, const CaptureLog &capture, const QString &fileNameText,
                                   const HealthReading &last, const QDateTime &wall, qint64 monotonic)
{
    HealthReading r;
    const MSComm &port = engine.port();
    if (!engine.PortIsOpen)
        r.link = engine.retrying() ? LinkPhase::OpenRetrying : LinkPhase::Closed;
    else if (port.deviceRemoved())
        r.link = LinkPhase::DeviceGone;
    else if (!port.PortOpen())
        r.link = LinkPhase::ClosedByCancel;
    else
        r.link = engine.PortMode == 1 ? LinkPhase::Polling : LinkPhase::Capturing;
    // The device that went, else the one an open is trying. Only read while a text or an
    // alarm can name it (missing now or at the last tick): the path is read from the store.
    if (r.link == LinkPhase::DeviceGone)
        r.device = port.openedDevice();
    else if (r.deviceMissing() || last.deviceMissing())
        r.device = port.devicePath();
    r.bytesIn = engine.bytesIn();
    r.dayFile = capture.pathFor(fileNameText);
    r.fallbackFile = capture.fallbackPath();
    r.fallbackReason = capture.fallbackReason();
    r.heldBytes = capture.pendingBytes();
    r.heldReason = capture.heldReason();
    r.droppedBytes = capture.droppedBytes();
    r.wall = wall;
    r.monotonic = monotonic;
    return r;
}
