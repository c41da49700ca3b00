/*
 * Reads whole files, an unopenable one as empty, and drops CR LF pairs.
 */
#include "dayfilebytes.h"

#include <QFile>

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray withoutRecordBreaks(QByteArray file)
{
    return file.replace(QByteArrayLiteral("\r\n"), QByteArray());
}
