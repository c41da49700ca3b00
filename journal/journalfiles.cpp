#include "journalfiles.h"

#include "sharedreadfile.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kSuffix = QStringLiteral(".journal");
const QString kStampFormat = QStringLiteral("MMddyy");
}

QString JournalFiles::folder(const QString &captureFolder)
{
    return captureFolder + QStringLiteral("/journal");
}

QString JournalFiles::pathFor(const QString &captureFolder, const QDate &day)
{
    return folder(captureFolder) + QLatin1Char('/') + day.toString(kStampFormat) + kSuffix;
}

QDate JournalFiles::dayOf(const QString &fileName)
{
    if (!fileName.endsWith(kSuffix) || fileName.size() != 6 + kSuffix.size())
        return {};
    QDate day = QDate::fromString(fileName.left(6), kStampFormat);
    // Two-digit years are this century's, as the day files' are.
    if (day.isValid() && day.year() < 2000)
        day = day.addYears(100);
    return day;
}

bool JournalFiles::read(const QString &path, QList<JournalLine> &lines, bool *exists, QString *why)
{
    lines.clear();
    if (exists)
        *exists = QFileInfo::exists(path);
    if (!QFileInfo::exists(path))
        return true;
    QFile file;
    QString reason;
    if (!SharedReadFile::open(file, path, &reason)) {
        if (why)
            *why = reason;
        return false;
    }
    const qint64 size = file.size();
    if (size > kMaxBytes && !file.seek(size - kMaxBytes)) {
        if (why)
            *why = file.errorString();
        return false;
    }
    QByteArray bytes = file.read(kMaxBytes);
    if (bytes.isNull() && file.error() != QFileDevice::NoError) {
        if (why)
            *why = file.errorString();
        return false;
    }
    // Cut in the middle: the first line is a piece of one.
    if (size > kMaxBytes)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    lines = JournalLine::parseAll(bytes);
    return true;
}
