#pragma once

#include "backgroundjob.h"

#include <QObject>
#include <QStringList>

// Counts the records of day files on a thread of its own, one file after the other,
// and says each count on the thread that owns it.
class RecordCounter : public QObject
{
    Q_OBJECT

public:
    explicit RecordCounter(QObject *parent = nullptr);
    ~RecordCounter() override;

    // Ends a count that still runs; nothing more of it arrives.
    void start(const QStringList &files);
    void stop();

    // A file's records, or -1 with the reason when it cannot be read.
    static qint64 count(const QString &path, const std::atomic_bool &stop, QString *why);

Q_SIGNALS:
    void counted(int file, qint64 records, const QString &why);
    void finished();

private:
    BackgroundJob m_job;
    int m_run = 0;
};
