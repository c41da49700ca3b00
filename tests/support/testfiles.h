#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QString>

// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// The day file holds one record per chunk: its bytes, then CR LF.
QByteArray withoutRecordBreaks(QByteArray file);

// Every byte value once, in order, but CR, LF and those in `also`.
QByteArray everyByteBut(const QByteArray &also);

// Replaces a file's content; false unless every byte was written and flushed.
bool writeFile(const QString &path, const QByteArray &bytes);

// Appends to a file, creating it; false unless every byte was written and flushed.
bool appendFile(const QString &path, const QByteArray &bytes);

// Size and modification time of every file in a folder, by name: what a reader
// must leave as it found it.
struct FileStamp
{
    qint64 size = 0;
    QDateTime modified;
    bool operator==(const FileStamp &other) const = default;
};
QMap<QString, FileStamp> fileStamps(const QString &folder);
