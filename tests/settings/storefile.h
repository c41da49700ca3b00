#pragma once

#include "testenvironment.h"

#include <QDateTime>
#include <QFile>

// Writes the store by hand. QSettings reuses a file it has parsed while its size
// and time stamp stay the same, so every file gets a time stamp of its own.
inline bool writeStore(const TestEnvironment &env, const QByteArray &content)
{
    static int generation = 0;
    QFile::remove(env.storeFile());
    if (!env.writeStoreFile(content))
        return false;
    QFile f(env.storeFile());
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const QDateTime stamp = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(++generation);
    return f.setFileTime(stamp, QFileDevice::FileModificationTime);
}
