#pragma once

#include <QString>
#include <QtGlobal>

// The short texts of the capture health, the same whatever the desktop's language.
namespace HealthTexts {
// "1 byte", "12,345 bytes"
QString bytes(qint64 count);
// "1 record", "42 records"
QString count(qint64 n, const char *one, const char *many);
// "just now", "3 min ago", "2 h 5 min ago"
QString ago(qint64 milliseconds);
// "40 s", "3 min", "2 h 5 min"
QString duration(qint64 milliseconds);
}
