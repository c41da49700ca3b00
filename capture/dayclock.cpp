#include "dayclock.h"

namespace DayClock {

Source systemClock()
{
    return [] { return QDateTime::currentDateTime(); };
}

namespace {
void twoDigits(QChar *&out, int n)
{
    *out++ = QChar(u'0' + n / 10 % 10);
    *out++ = QChar(u'0' + n % 10);
}

// HH:MM:SS at out.
void putTime(QChar *&out, QTime t)
{
    twoDigits(out, t.hour());
    *out++ = QLatin1Char(':');
    twoDigits(out, t.minute());
    *out++ = QLatin1Char(':');
    twoDigits(out, t.second());
}
}

// Digits of the Gregorian calendar, whatever the user's locale, so the day stamp
// never changes with it; put together by hand: three clocks show a new text each
// second, and QDateTime::toString parses its format every time.
QString clockText(const QDateTime &when)
{
    if (!when.isValid())
        return {};
    const QDate date = when.date();
    QString text(15, Qt::Uninitialized);
    QChar *out = text.data();
    twoDigits(out, date.month());
    twoDigits(out, date.day());
    twoDigits(out, date.year() < 0 ? -date.year() : date.year());
    *out++ = QLatin1Char('/');
    putTime(out, when.time());
    return text;
}

QString timeText(const QDateTime &when)
{
    if (!when.isValid())
        return {};
    QString text(8, Qt::Uninitialized);
    QChar *out = text.data();
    putTime(out, when.time());
    return text;
}

QString dayStamp(const QString &clockText)
{
    return clockText.left(6).trimmed();
}

}
