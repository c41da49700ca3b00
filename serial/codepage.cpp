/*
 * Converts between Windows-874 bytes and UTF-16 text through one table built at compile time.
 * Decoding indexes it directly. Encoding reverses its two Thai runs by arithmetic and searches the
 * rest, so a change to buildTable() needs a matching one in byteFor().
 */
#include "codepage.h"

#include <array>

namespace {
// Undefined Windows-874 bytes get a private-use character of their own, so a round
// trip through text keeps every byte.
constexpr char16_t kPrivateBase = 0xF700;

constexpr std::array<char16_t, 256> buildTable()
{
    std::array<char16_t, 256> t {};
    for (int b = 0; b < 256; ++b)
        t[b] = char16_t(b < 0x80 ? b : kPrivateBase + b);
    t[0x80] = 0x20AC; // euro sign
    t[0x85] = 0x2026; // ellipsis
    t[0x91] = 0x2018;
    t[0x92] = 0x2019;
    t[0x93] = 0x201C;
    t[0x94] = 0x201D;
    t[0x95] = 0x2022; // bullet
    t[0x96] = 0x2013; // en dash
    t[0x97] = 0x2014; // em dash
    t[0xA0] = 0x00A0; // no-break space
    for (int b = 0xA1; b <= 0xDA; ++b)
        t[b] = char16_t(0x0E01 + (b - 0xA1));
    // 0xDB to 0xDE and 0xFC to 0xFF belong to neither Thai run and keep their private-use
    // characters.
    for (int b = 0xDF; b <= 0xFB; ++b)
        t[b] = char16_t(0x0E3F + (b - 0xDF));
    return t;
}

constexpr std::array<char16_t, 256> kTable = buildTable();

int byteFor(char16_t c)
{
    if (c < 0x80)
        return c;
    if (c >= 0x0E01 && c <= 0x0E3A)
        return 0xA1 + (c - 0x0E01);
    if (c >= 0x0E3F && c <= 0x0E5B)
        return 0xDF + (c - 0x0E3F);
    // U+F7DB gives back 0xDB, but U+F780 gives -1, because 0x80 holds the euro sign and not its
    // private-use character.
    if (c >= kPrivateBase + 0x80 && c <= kPrivateBase + 0xFF) {
        const int b = c - kPrivateBase;
        return kTable[b] == c ? b : -1;
    }
    for (int b = 0x80; b <= 0xA0; ++b) {
        if (kTable[b] == c)
            return b;
    }
    return -1;
}
}

namespace CodePage {
char16_t charFor(unsigned char byte)
{
    return kTable[byte];
}

QString toUnicode(QByteArrayView bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    // Plain char may be signed, and without the cast a byte from 0x80 up would then index outside
    // the table.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        out[i] = QChar(kTable[static_cast<unsigned char>(bytes[i])]);
    return text;
}

QByteArray fromUnicode(QStringView text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    char *out = bytes.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Works on UTF-16 units, so a surrogate pair becomes two question marks.
        const int b = byteFor(text[i].unicode());
        out[i] = b < 0 ? '?' : char(b);
    }
    return bytes;
}
}
