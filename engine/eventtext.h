#pragma once

#include <QString>

// The status texts of the port event codes.
namespace EventTexts {
struct Entry
{
    bool isError = true;
    QString text;
};
// The text a notification code sets, and whether it is an error; unknown codes
// give the error "Unknown error or event".
Entry forCode(int code);
}
