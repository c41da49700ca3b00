#include "win32portlist.h"

#include <algorithm>
#include <climits>

#include <windows.h>

namespace Win32PortList {
QStringList names()
{
    QStringList ports;
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_QUERY_VALUE, &key)
        != ERROR_SUCCESS)
        return ports; // no serial driver has entered a port
    for (DWORD index = 0;; ++index) {
        wchar_t valueName[256];
        DWORD valueNameLength = DWORD(std::size(valueName));
        wchar_t data[64] = {};
        DWORD dataBytes = sizeof data - sizeof(wchar_t); // room for a terminating NUL
        DWORD type = 0;
        const LSTATUS status = ::RegEnumValueW(key, index, valueName, &valueNameLength, nullptr, &type,
                                               reinterpret_cast<BYTE *>(data), &dataBytes);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS || type != REG_SZ)
            continue; // a name too long for a port, or not a text
        const QString name =
            QString::fromWCharArray(data, int(dataBytes / sizeof(wchar_t))).section(QChar(0), 0, 0).trimmed();
        if (!name.isEmpty() && !ports.contains(name, Qt::CaseInsensitive))
            ports.append(name);
    }
    ::RegCloseKey(key);
    // "COM" and a number as a rule; anything else after them, by its text.
    const auto number = [](const QString &name) {
        bool isNumber = false;
        const int n = name.mid(3).toInt(&isNumber);
        return isNumber ? n : INT_MAX;
    };
    std::sort(ports.begin(), ports.end(), [&](const QString &a, const QString &b) {
        const int na = number(a), nb = number(b);
        return na != nb ? na < nb : a.compare(b, Qt::CaseInsensitive) < 0;
    });
    return ports;
}
}
