#pragma once

#include <QByteArray>
#include <QString>

// A file's bytes; empty when it cannot be read.
QByteArray fileBytes(const QString &path);

// The day file holds one record per chunk: its bytes, then CR LF.
QByteArray withoutRecordBreaks(QByteArray file);

// Replaces a file's content; false unless every byte was written and flushed.
bool writeFile(const QString &path, const QByteArray &bytes);
