#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// Records as phone systems send them, for the tables of capture tests: each must land byte
// for byte, CR LF after it.
inline QList<std::pair<const char *, QList<QByteArray>>> sampleRecords()
{
    return {
        { "call records", { "01/03 08:15 201 0812345678 00:02:31", "01/03 08:19 204 021234567 00:00:47" } },
        // Thai names in Windows-874, line ends and a NUL are kept as they came.
        { "raw bytes", { QByteArray("\xca\xc1\xb4\xd5 \xa1\xd2\xc3\r\n", 11), QByteArray("a\0b\rc", 5), QByteArray(1, '\xff') } },
    };
}
