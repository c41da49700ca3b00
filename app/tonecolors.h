#pragma once

#include "capturemonitor.h"

#include <QColor>

// The colours of the capture's states, on the panel's text and on the tray icon.
namespace ToneColors {
inline QColor of(CaptureMonitor::Tone tone)
{
    switch (tone) {
    case CaptureMonitor::Tone::Good:
        return QColor(0x00, 0x80, 0x00);
    case CaptureMonitor::Tone::Notice:
        return QColor(0xA0, 0x60, 0x00);
    case CaptureMonitor::Tone::Off:
        return QColor(0x60, 0x60, 0x60);
    case CaptureMonitor::Tone::Warning:
        return QColor(0xC0, 0x50, 0x00);
    case CaptureMonitor::Tone::Alarm:
        return QColor(0xC0, 0x00, 0x00);
    }
    return QColor(0x60, 0x60, 0x60);
}
}
