/*
 * Parses stored texts into integers and flags. toInt16 and toInt32 share one template that checks
 * the digits first and the range second, so the two failure texts stay distinct; toBool tries its
 * two words before it falls back on the same digit check. A failed parse returns nullopt and
 * writes the reason through why unless that is null; a successful one leaves why untouched.
 */
#include "storedvalue.h"

#include <limits>

namespace {
constexpr QLatin1StringView kTypeMismatch("Type mismatch");
constexpr QLatin1StringView kOverflow("Overflow");

bool isWholeNumber(const QString &t)
{
    int start = 0;
    if (!t.isEmpty() && (t[0] == QLatin1Char('+') || t[0] == QLatin1Char('-')))
        start = 1;
    // Nothing follows the optional sign, so an empty text or a lone "-" is no number.
    if (t.size() == start)
        return false;
    for (int i = start; i < t.size(); ++i) {
        if (t[i] < QLatin1Char('0') || t[i] > QLatin1Char('9'))
            return false;
    }
    return true;
}

template <typename Int>
std::optional<Int> toInt(const QString &text, QString *why)
{
    const QString t = text.trimmed();
    if (!isWholeNumber(t)) {
        if (why)
            *why = kTypeMismatch;
        return std::nullopt;
    }
    bool ok = false;
    // Parsed wider than either target: 40000 succeeds here and then fails the qint16 limit of
    // 32767. As the digits are already checked, ok is false only beyond 64 bits.
    const qlonglong value = t.toLongLong(&ok);
    if (!ok || value < std::numeric_limits<Int>::min() || value > std::numeric_limits<Int>::max()) {
        if (why)
            *why = kOverflow;
        return std::nullopt;
    }
    return Int(value);
}
}

namespace StoredValue {
std::optional<qint16> toInt16(const QString &text, QString *why)
{
    return toInt<qint16>(text, why);
}

std::optional<qint32> toInt32(const QString &text, QString *why)
{
    return toInt<qint32>(text, why);
}

std::optional<bool> toBool(const QString &text, QString *why)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    if (isWholeNumber(t)) {
        // Any digits at all: only an all-zero number is false, however long it is.
        for (QChar c : t) {
            if (c >= QLatin1Char('1') && c <= QLatin1Char('9'))
                return true;
        }
        return false;
    }
    if (why)
        *why = kTypeMismatch;
    return std::nullopt;
}

QString fromBool(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
}
