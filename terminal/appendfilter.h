#pragma once

#include <QString>

class TerminalBox;

// The append filter behind ShowData and ShowData2: caps the box's size, applies
// backspace, line feed and carriage return of the incoming text, appends at the end
// and leaves the caret there. Each instance keeps its own working values.
class AppendFilter
{
public:
    static constexpr int SizeCap = 16000;   // characters
    static constexpr int TrimBlock = 4096;  // characters

    // Term and Data as the callers name them; Data is filtered in place.
    void ShowData(TerminalBox &Term, QString &Data);

    qint32 TermSize = 0;
    qint32 ScanPos = 0;
};
