#include "recordtime.h"

namespace {
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int twoDigits(const char *p)
{
    return (p[0] - '0') * 10 + (p[1] - '0');
}
}

namespace RecordTime {

QByteArray in(QByteArrayView record)
{
    const char *const text = record.data();
    const qsizetype n = record.size();
    for (qsizetype colon = 1; colon + 2 < n; ++colon) {
        if (text[colon] != ':' || !isDigit(text[colon - 1]) || !isDigit(text[colon + 1]) || !isDigit(text[colon + 2]))
            continue;
        qsizetype start = colon - 1;
        if (start > 0 && isDigit(text[start - 1]))
            --start;
        if (start > 0 && (isDigit(text[start - 1]) || text[start - 1] == ':'))
            continue;
        const int hours = colon - start == 2 ? twoDigits(text + start) : text[start] - '0';
        if (hours > 23 || twoDigits(text + colon + 1) > 59)
            continue;
        qsizetype end = colon + 3;
        if (end + 2 < n && text[end] == ':' && isDigit(text[end + 1]) && isDigit(text[end + 2])
            && twoDigits(text + end + 1) <= 59)
            end += 3;
        if (end < n && isDigit(text[end]))
            continue;
        return QByteArray(text + start, end - start);
    }
    return {};
}

}
