#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The time a call record carries, as the phone system wrote it: the first "H:MM",
// "HH:MM" or "HH:MM:SS" in it that is a valid time of day and stands apart from
// other digits. Empty when the record has none.
namespace RecordTime {
QByteArray in(QByteArrayView record);
}
