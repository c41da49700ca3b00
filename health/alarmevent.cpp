#include "alarmevent.h"

QString AlarmEvent::name() const
{
    switch (kind) {
    case Kind::QuietLine:
        return QStringLiteral("quiet-line");
    case Kind::RecordsAgain:
        return QStringLiteral("records-again");
    case Kind::Holding:
        return QStringLiteral("capture-holding");
    case Kind::Dropping:
        return QStringLiteral("capture-dropping");
    case Kind::CaptureAgain:
        return QStringLiteral("capture-writing");
    case Kind::DeviceGone:
        return QStringLiteral("device-gone");
    case Kind::DeviceBack:
        return QStringLiteral("device-back");
    }
    return {};
}

bool AlarmEvent::raises() const
{
    return kind == Kind::QuietLine || kind == Kind::Holding || kind == Kind::Dropping || kind == Kind::DeviceGone;
}

QString AlarmEvent::summary() const
{
    switch (kind) {
    case Kind::QuietLine:
        return QStringLiteral("No call records");
    case Kind::RecordsAgain:
        return QStringLiteral("Records again");
    case Kind::Holding:
        return QStringLiteral("Capture is holding bytes");
    case Kind::Dropping:
        return QStringLiteral("Capture is dropping bytes");
    case Kind::CaptureAgain:
        return QStringLiteral("Capture writes again");
    case Kind::DeviceGone:
        return QStringLiteral("Device gone");
    case Kind::DeviceBack:
        return QStringLiteral("Device back");
    }
    return {};
}
