#pragma once

#include "backgroundjob.h"

#include <QList>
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
    // Counts left running by a stop because they did not end in time.
    int abandoned() const { return m_job.abandoned(); }

    // A file's records, or -1 with the reason when it cannot be read.
    static qint64 count(const QString &path, const std::atomic_bool &stop, QString *why);

Q_SIGNALS:
    void counted(int file, qint64 records, const QString &why);
    void finished();

private:
    struct Count
    {
        int file = 0;
        qint64 records = 0;
        QString why;
    };
    void deliver(int run, const QList<Count> &counts);

    int m_run = 0;
    BackgroundJob m_job; // after what its jobs' calls use, so it stops first
};
