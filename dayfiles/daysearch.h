#pragma once

#include "backgroundjob.h"
#include "bytefinder.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>

// Searches day files for a pattern of bytes on a thread of its own and hands what it
// finds back to the thread that owns it, in batches, with its progress. The window
// encodes the text it looks for into the files' code page first.
class DaySearch : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxHits = 10000; // lines; the search stops there

    struct Hit
    {
        int file = 0;      // index into the files searched
        qint64 offset = 0; // bytes: the first match in the line
        QByteArray line;   // the line's raw bytes
        QByteArray time;   // the record's time, when it has one
    };

    enum class End { Done, Cancelled, HitLimit };

    explicit DaySearch(QObject *parent = nullptr);
    ~DaySearch() override;

    // Starts a search, ending one that still runs (nothing more of it arrives). False,
    // with the reason in errorString(), when the pattern cannot be searched for.
    bool start(const QStringList &files, const QByteArray &pattern, ByteFinder::Case matching);
    // Ends the search; finished(Cancelled) follows.
    void cancel();
    bool isRunning() const { return m_running; }
    // Files that could not be read in the last search, each with its reason.
    QString errorString() const { return m_error; }

Q_SIGNALS:
    void progressed(qint64 searched, qint64 total); // bytes
    void found(const QList<DaySearch::Hit> &hits);
    void finished(DaySearch::End end);

private:
    void post(const BackgroundJob::Outbox &outbox, int run, std::function<void()> call);

    int m_run = 0;
    bool m_running = false;
    QString m_error;
    BackgroundJob m_job; // after what its jobs' calls use, so it stops first
};
