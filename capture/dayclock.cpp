#include "dayclock.h"

namespace DayClock {

Source systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

// Qt formats with the C locale and the Gregorian calendar, whatever the user's
// locale, so the day stamp never changes with it.
QString clockText(const QDateTime &when)
{
    return when.toString(QStringLiteral("MMddyy/HH:mm:ss"));
}

QString timeText(const QDateTime &when)
{
    return when.toString(QStringLiteral("HH:mm:ss"));
}

QString dayStamp(const QString &clockText)
{
    return clockText.left(6).trimmed();
}

}
