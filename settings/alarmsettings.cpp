/*
 * Turns the stored alarm texts into values and back, keeping no copy of its own, so a change in
 * the store counts from the next call.
 */
#include "alarmsettings.h"

#include "settingsstore.h"
#include "storedvalue.h"

namespace {
constexpr QLatin1StringView kAlarmMinutes("AlarmMinutes");
constexpr QLatin1StringView kAlarm("Alarm");
constexpr QLatin1StringView kCommand("Command");
}

namespace AlarmSettings {
int minutes(const SettingsStore &store, const QString &channelSection, QString *why)
{
    const QString text = store.read(channelSection, kAlarmMinutes);
    // Blank text is the ordinary off state, not an error, so why stays as the caller left it.
    if (text.trimmed().isEmpty())
        return 0;
    QString reason;
    const auto value = StoredValue::toInt32(text, &reason);
    // 1440 passes and 1441 does not: a value outside the range is refused, never moved to the
    // nearest limit.
    if (value && *value >= 0 && *value <= kMaxMinutes)
        return *value;
    if (why) {
        *why = QStringLiteral("%1/%2 \"%3\" is not a number of minutes from 0 to %4: alarm off")
                   .arg(channelSection, QString(kAlarmMinutes), text.left(40))
                   .arg(kMaxMinutes);
    }
    return 0;
}

void setMinutes(SettingsStore &store, const QString &channelSection, int minutes)
{
    store.write(channelSection, kAlarmMinutes, QString::number(minutes));
}

QString alertProgram(const SettingsStore &store)
{
    return store.read(kAlarm, kCommand).trimmed();
}
}
