#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The clock texts the window shows and the day stamp that names the day file.
namespace DayClock {
// The source of "now"; tests hand in a clock of their own.
using Source = std::function<QDateTime()>;
Source systemClock();

// "MMDDYY/HH:MM:SS"
QString clockText(const QDateTime &when);
// "HH:MM:SS"
QString timeText(const QDateTime &when);
// The first six characters of a clock text, blanks trimmed.
QString dayStamp(const QString &clockText);
}
