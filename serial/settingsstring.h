#pragma once

#include <QString>

// The four fields of a settings string such as "9600,n,8,1".
struct LineSettings
{
    int speed = 9600;            // bits per second
    char parity = 'n';           // e, o, n, m or s
    int dataBits = 8;
    QString stopBits = QStringLiteral("1"); // "1", "1.5" or "2"
};

namespace SettingsString {
// Checks the text field by field; on failure *why names the wrong field.
bool parse(const QString &text, LineSettings *out, QString *why);
// The text as it reads back: the parity letter in lower case.
QString canonical(const QString &validText);
}
