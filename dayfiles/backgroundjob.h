#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

// One job at a time on a thread of its own, at low priority so that the window's
// thread (which receives and captures) keeps its timing. The job looks at the stop
// flag it is given; stopping asks it to end and waits until it has.
class BackgroundJob
{
public:
    using Job = std::function<void(const std::atomic_bool &stop)>;

    BackgroundJob() = default;
    BackgroundJob(const BackgroundJob &) = delete;
    BackgroundJob &operator=(const BackgroundJob &) = delete;
    ~BackgroundJob() { stop(); }

    // Stops the job before, if one runs.
    void start(Job job);
    void stop();
    // Asks the job to end without waiting for it.
    void requestStop() { m_stop.store(true); }
    bool isRunning() const { return m_thread && m_thread->isRunning(); }

private:
    std::unique_ptr<QThread> m_thread;
    std::atomic_bool m_stop = false;
};
