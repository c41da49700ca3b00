#pragma once

#include "journalline.h"

#include <QString>

// Appends journal lines to the file of the day each line is dated, one write a line,
// opened without waiting and closed at once (a few lines a minute at most). A write that
// fails is not held nor tried again: the journal never stands in the capture's way. The
// failure is said once (failed() turns true) until a write works again.
class JournalWriter
{
public:
    explicit JournalWriter(const QString &captureFolder) : m_captureFolder(captureFolder) {}

    QString captureFolder() const { return m_captureFolder; }
    // False when the line did not go in whole; errorString() says why.
    bool append(const JournalLine &line);
    // The last write failed and nothing since worked.
    bool failing() const { return m_failing; }
    QString errorString() const { return m_errorString; }

private:
    bool fail(const QString &why);

    QString m_captureFolder;
    QString m_folderMade; // the journal folder, once made
    QString m_errorString;
    bool m_failing = false;
};
