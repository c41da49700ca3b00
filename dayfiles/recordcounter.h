#pragma once

#include "backgroundjob.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>

// Counts the records of day files on a thread of its own, one file after the other,
// and says each count on the thread that owns it; followed, each file is looked at
// once a second and counted again when its size or time changed.
class RecordCounter : public QObject
{
    Q_OBJECT

public:
    explicit RecordCounter(QObject *parent = nullptr);
    ~RecordCounter() override;

    enum class Follow { No, Changes };
    // A file as it was when it was counted: its size (-1 when it is gone, or not counted) and time.
    using Stamp = std::pair<qint64, QDateTime>;
    // Ends a count that still runs; nothing more of it arrives. A file whose stamp in
    // `known` (by index) is still its own is not counted again.
    void start(const QStringList &files, Follow follow = Follow::No, const QList<Stamp> &known = {});
    void stop();
    // Counts left running by a stop because they did not end in time.
    int abandoned() const { return m_job.abandoned(); }

    // A file's records, or -1 with the reason when it cannot be read.
    static qint64 count(const QString &path, const std::atomic_bool &stop, QString *why);

Q_SIGNALS:
    // Before each count: the file's size (-1 when it is gone) and time as it was counted.
    void measured(int file, qint64 size, const QDateTime &modified);
    void counted(int file, qint64 records, const QString &why);
    // Every file counted once; a followed count goes on looking.
    void finished();

private:
    struct Count
    {
        int file = 0;
        qint64 records = 0;
        QString why;
        qint64 size = 0; // bytes
        QDateTime modified;
    };
    void deliver(int run, const QList<Count> &counts);

    int m_run = 0;
    BackgroundJob m_job; // after what its jobs' calls use, so it stops first
};
