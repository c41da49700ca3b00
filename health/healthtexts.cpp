#include "healthtexts.h"

#include <QLocale>

namespace {
constexpr qint64 kSecond = 1000;      // milliseconds
constexpr qint64 kMinute = 60 * kSecond; // milliseconds
constexpr qint64 kHour = 60 * kMinute;   // milliseconds

QString grouped(qint64 n)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions); // groups of three, whatever the desktop's language
    return c.toString(n);
}
}

namespace HealthTexts {
QString bytes(qint64 count)
{
    return HealthTexts::count(count, "byte", "bytes");
}

QString count(qint64 n, const char *one, const char *many)
{
    return grouped(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

QString ago(qint64 milliseconds)
{
    if (milliseconds < kMinute)
        return QStringLiteral("just now");
    return duration(milliseconds) + QStringLiteral(" ago");
}

QString duration(qint64 milliseconds)
{
    if (milliseconds < kMinute)
        return QStringLiteral("%1 s").arg(milliseconds / kSecond);
    if (milliseconds < kHour)
        return QStringLiteral("%1 min").arg(milliseconds / kMinute);
    const qint64 minutes = milliseconds % kHour / kMinute;
    if (minutes == 0)
        return QStringLiteral("%1 h").arg(milliseconds / kHour);
    return QStringLiteral("%1 h %2 min").arg(milliseconds / kHour).arg(minutes);
}
}
