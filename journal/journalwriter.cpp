#include "journalwriter.h"

#include "appendfile.h"
#include "journalfiles.h"

#include <QDir>

bool JournalWriter::append(const JournalLine &line)
{
    const QString folder = JournalFiles::folder(m_captureFolder);
    if (m_folderMade != folder) {
        if (!QDir().mkpath(folder))
            return fail(QStringLiteral("Cannot create the journal's folder %1").arg(QDir::toNativeSeparators(folder)));
        m_folderMade = folder;
    }
    const QString path = JournalFiles::pathFor(m_captureFolder, line.when.date());
    AppendFile file;
    if (file.open(path, true) != AppendFile::Opened) {
        m_folderMade.clear(); // the folder may have gone
        return fail(file.errorString());
    }
    const QByteArray bytes = line.format();
    const bool whole = file.write(bytes.constData(), bytes.size()) == bytes.size();
    const QString writeError = file.errorString();
    if (!file.close() || !whole)
        return fail(whole ? file.errorString() : writeError);
    m_failing = false;
    return true;
}

bool JournalWriter::fail(const QString &why)
{
    m_errorString = QStringLiteral("The capture journal is not written: ") + why;
    m_failing = true;
    return false;
}
