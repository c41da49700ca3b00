/*
 * Turns a settings string into a LineSettings, or refuses it with a text that quotes the input and
 * the reason. parse() checks the fields from left to right and stops at the first fault, filling a
 * local copy as it goes; canonical() checks no values and expects text that parse() has accepted.
 */
#include "settingsstring.h"

#include <QStringList>

#include <climits>

namespace {
bool refuse(QString *why, const QString &text, const QString &reason)
{
    if (why)
        *why = QStringLiteral("Invalid settings \"%1\": %2").arg(text, reason);
    return false;
}

bool allDigits(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}
}

namespace SettingsString {
bool parse(const QString &text, LineSettings *out, QString *why)
{
    for (QChar c : text) {
        if (c.isSpace())
            return refuse(why, text, QStringLiteral("blanks are not allowed"));
    }
    // Empty fields are kept, so "9600,,8,1" still has four and fails at the parity.
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return refuse(why, text,
                      QStringLiteral("expected four fields separated by commas (speed,parity,data bits,stop bits)"));

    LineSettings s;
    const QString &speed = fields[0];
    bool ok = false;
    // Twelve digits fit a qlonglong, and INT_MAX is checked below; longer text leaves ok false and
    // is refused, even if it is mostly leading zeros. allDigits() turns away the sign that
    // toLongLong() would take, as in "+9600".
    const qlonglong speedValue = speed.size() <= 12 ? speed.toLongLong(&ok) : 0;
    if (!allDigits(speed) || !ok || speedValue <= 0 || speedValue > INT_MAX)
        return refuse(why, text, QStringLiteral("the speed \"%1\" must be a positive whole number").arg(speed));
    s.speed = int(speedValue);

    const QString parity = fields[1].toLower();
    if (parity.size() != 1 || !QStringLiteral("eonms").contains(parity[0]))
        return refuse(why, text,
                      QStringLiteral("the parity \"%1\" must be one of e, o, n, m, s").arg(fields[1]));
    s.parity = parity[0].toLatin1();

    const QString &data = fields[2];
    if (data.size() != 1 || data[0] < QLatin1Char('4') || data[0] > QLatin1Char('8'))
        return refuse(why, text, QStringLiteral("the data bits \"%1\" must be 4 to 8").arg(data));
    s.dataBits = data[0].digitValue();

    const QString &stop = fields[3];
    if (stop != QLatin1String("1") && stop != QLatin1String("1.5") && stop != QLatin1String("2"))
        return refuse(why, text, QStringLiteral("the stop bits \"%1\" must be 1, 1.5 or 2").arg(stop));
    s.stopBits = stop;

    // Written only on full success: a refused text leaves *out as it was, and a null out just
    // validates.
    if (out)
        *out = s;
    return true;
}

QString canonical(const QString &validText)
{
    QStringList fields = validText.split(QLatin1Char(','));
    if (fields.size() == 4)
        fields[1] = fields[1].toLower();
    return fields.join(QLatin1Char(','));
}
}
