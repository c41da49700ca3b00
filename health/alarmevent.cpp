#include "alarmevent.h"

namespace {
struct KindText
{
    AlarmEvent::Kind kind;
    const char *name;
    const char *summary;
    bool raises;
};

constexpr KindText kKinds[] = {
    { AlarmEvent::Kind::QuietLine, "quiet-line", "No call records", true },
    { AlarmEvent::Kind::RecordsAgain, "records-again", "Records again", false },
    { AlarmEvent::Kind::Holding, "capture-holding", "Capture is holding bytes", true },
    { AlarmEvent::Kind::Dropping, "capture-dropping", "Capture is dropping bytes", true },
    { AlarmEvent::Kind::CaptureAgain, "capture-writing", "Capture writes again", false },
    { AlarmEvent::Kind::DeviceGone, "device-gone", "Device gone", true },
    { AlarmEvent::Kind::DeviceBack, "device-back", "Device back", false },
};

const KindText &textsOf(AlarmEvent::Kind kind)
{
    for (const KindText &k : kKinds) {
        if (k.kind == kind)
            return k;
    }
    return kKinds[0];
}
}

QString AlarmEvent::name() const
{
    return QLatin1String(textsOf(kind).name);
}

bool AlarmEvent::raises() const
{
    return textsOf(kind).raises;
}

QString AlarmEvent::summary() const
{
    return QLatin1String(textsOf(kind).summary);
}
