#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The 8-bit code page used on the wire and on screen: Windows-874 (Thai), with every
// byte value mapped to a character of its own (undefined ones to private-use
// characters), so one byte is always one character and positions never shift.
namespace CodePage {
QString toUnicode(QByteArrayView bytes);
// Characters outside the table become '?'.
QByteArray fromUnicode(QStringView text);
char16_t charFor(unsigned char byte);
}
