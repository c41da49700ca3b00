#pragma once

#include "capturehealth.h"

class CaptureLog;
class ChannelEngine;

// The capturing channel and its capture as they stand now, for the clock tick's health
// update: the window's and the service's alike.
namespace CaptureReading {
// fileNameText: the day file's name as the capture has it now; last: the reading of the
// previous tick, whose missing device keeps the device's name read.
HealthReading read(const ChannelEngine &engine, const CaptureLog &capture, const QString &fileNameText,
                   const HealthReading &last, const QDateTime &wall, qint64 monotonic);
}
