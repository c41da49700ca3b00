#pragma once

#include <QMutex>
#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// One job at a time on a thread of its own, at low priority so that the window's
// thread (which receives and captures) keeps its timing. The job looks at the stop
// flag it is given and hands its results back through its outbox, whose calls run
// on the receiver's thread. Stopping asks the job to end and waits for it, but only
// so long: a job that does not end in time (a read that waits on a hung disk) is
// left to end on its own, and nothing it posts after that arrives.
class BackgroundJob
{
    struct Shared;

public:
    static constexpr int kStopWaitMs = 250; // the longest a stop waits for the job

    // Where a job's results go: each call runs on the receiver's thread, unless the
    // job has been stopped or left by then.
    class Outbox
    {
    public:
        void post(std::function<void()> call) const;

    private:
        friend class BackgroundJob;
        explicit Outbox(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared))
        {
        }
        std::shared_ptr<Shared> m_shared;
    };
    using Job = std::function<void(const std::atomic_bool &stop, const Outbox &outbox)>;

    explicit BackgroundJob(QObject *receiver);
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;
    ~BackgroundJob() { stop(); }

    // Stops the job before, if one runs.
    void start(Job job);
    // Returns once the job ended or kStopWaitMs passed; either way nothing more of it arrives.
    void stop();
    bool isRunning() const { return m_thread && m_thread->isRunning(); }
    // Jobs left running by a stop since the start: each still ends on its own.
    int abandoned() const { return m_abandoned; }

private:
    struct Shared
    {
        std::atomic_bool stop = false;
        QMutex mutex;
        QObject *receiver = nullptr; // null once the job is stopped or left
    };

    QObject *m_receiver = nullptr;
    std::unique_ptr<QThread> m_thread;
    std::shared_ptr<Shared> m_shared;
    int m_abandoned = 0;
};
