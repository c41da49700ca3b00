#include "backgroundjob.h"

void BackgroundJob::start(Job job)
{
    stop();
    m_stop.store(false);
    m_thread.reset(QThread::create([this, job = std::move(job)] { job(m_stop); }));
    m_thread->start(QThread::LowPriority);
}

void BackgroundJob::stop()
{
    if (!m_thread)
        return;
    m_stop.store(true);
    m_thread->wait();
    m_thread.reset();
}
