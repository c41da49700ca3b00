#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray everyByteBut(const QByteArray &also)
{
    QByteArray out;
    for (int b = 0; b < 256; ++b)
        if (b != '\r' && b != '\n' && !also.contains(char(b)))
            out += char(b);
    return out;
}

QByteArray withoutRecordBreaks(QByteArray file)
{
    return file.replace(QByteArrayLiteral("\r\n"), QByteArray());
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size() && f.flush();
}

bool appendFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Append) && f.write(bytes) == bytes.size() && f.flush();
}

QMap<QString, FileStamp> fileStamps(const QString &folder)
{
    QMap<QString, FileStamp> stamps;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : entries)
        stamps.insert(entry.fileName(), FileStamp{ entry.size(), entry.lastModified() });
    return stamps;
}
