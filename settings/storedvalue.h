#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

// Turns the texts of the stored record into the values the port takes. A text
// that does not convert gives no value and the description the failure record keeps.
namespace StoredValue {
// Decimal digits with an optional sign and surrounding blanks.
std::optional<qint16> toInt16(const QString &text, QString *why);
std::optional<qint32> toInt32(const QString &text, QString *why);
// True or False in any case; a whole number counts as true unless it is 0.
std::optional<bool> toBool(const QString &text, QString *why);
// The word the record stores for a flag.
QString fromBool(bool value);
}
