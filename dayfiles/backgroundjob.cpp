#include "backgroundjob.h"

#include <QMutexLocker>

void BackgroundJob::Outbox::post(std::function<void()> call) const
{
    // Under the lock: the receiver may be going away on its own thread.
    const QMutexLocker lock(&m_shared->mutex);
    if (m_shared->receiver)
        QMetaObject::invokeMethod(m_shared->receiver, std::move(call), Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(QObject *receiver)
    : m_receiver(receiver)
{
}

void BackgroundJob::start(Job job)
{
    stop();
    m_shared = std::make_shared<Shared>();
    m_shared->receiver = m_receiver;
    // The thread holds the shared part itself, so a job left running outlives this object safely.
    m_thread.reset(QThread::create([shared = m_shared, job = std::move(job)] { job(shared->stop, Outbox(shared)); }));
    m_thread->start(QThread::LowPriority);
}

void BackgroundJob::stop()
{
    if (!m_thread)
        return;
    m_shared->stop.store(true);
    {
        const QMutexLocker lock(&m_shared->mutex);
        m_shared->receiver = nullptr;
    }
    m_shared.reset();
    if (m_thread->wait(QDeadlineTimer(kStopWaitMs))) {
        m_thread.reset();
        return;
    }
    // Left to end on its own; the thread object goes when it has.
    ++m_abandoned;
    QThread *left = m_thread.release();
    QObject::connect(left, &QThread::finished, left, &QObject::deleteLater);
    if (left->isFinished())
        left->deleteLater();
}
