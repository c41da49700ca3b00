#include "dayfiletally.h"

#include "filesearch.h"
#include "lineindex.h"
#include "sharedreadfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace {
constexpr qint64 kBlockBytes = 256 * 1024; // read at a time
constexpr qsizetype kTailBytes = 64; // the last bytes counted, read again to tell a file replaced from one grown

struct Count
{
    qint64 records = -1;
    qint64 bytes = 0;
    QString why;
    bool operator==(const Count &) const = default;
};

// One file's count, kept between looks on the job's thread.
class Counting
{
public:
    explicit Counting(const QString &path)
        : m_path(path)
    {
    }

    Count look(const std::atomic_bool &halt)
    {
        const QFileInfo info(m_path);
        if (!info.exists())
            return given(QStringLiteral("%1 is not there").arg(m_path));
        const qint64 size = info.size();
        const QDateTime modified = info.lastModified();
        if (m_counted && size == m_size && modified == m_modified)
            return m_last;
        QFile file;
        QString why;
        if (!SharedReadFile::open(file, m_path, &why))
            return given(why);
        if (!m_counted || file.size() < m_lines.size() || !sameTail(file)) {
            m_lines.clear();
            m_tail.clear();
        }
        if (!file.seek(m_lines.size()))
            return given(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
        // Up to the size as it is now: a file that keeps growing is read on at the next look.
        // No larger than what is new: a second's records are a few hundred bytes, and a
        // block of megabytes each time would stay in the process's memory.
        QByteArray block(qsizetype(std::clamp<qint64>(file.size() - m_lines.size(), 1, kBlockBytes)), Qt::Uninitialized);
        for (qint64 left = file.size() - m_lines.size(); left > 0 && !halt.load(std::memory_order_relaxed);) {
            const qint64 got = file.read(block.data(), std::min<qint64>(left, block.size()));
            if (got < 0)
                return given(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
            if (got == 0)
                break;
            m_lines.append(QByteArrayView(block.constData(), got));
            keepTail(QByteArrayView(block.constData(), got));
            left -= got;
        }
        // As measured before the read: what came during it is read at the next look, nothing twice.
        m_size = size;
        m_modified = modified;
        m_counted = true;
        m_last = { m_lines.records(), m_lines.size(), QString() };
        return m_last;
    }

private:
    Count given(const QString &why)
    {
        m_counted = false;
        m_lines.clear();
        m_tail.clear();
        m_last = { -1, 0, why };
        return m_last;
    }

    void keepTail(QByteArrayView bytes)
    {
        if (bytes.size() >= kTailBytes)
            m_tail = bytes.last(kTailBytes).toByteArray();
        else
            m_tail = (m_tail + bytes.toByteArray()).right(kTailBytes);
    }

    // The bytes counted last are still where they were: the file grew, it was not made anew.
    bool sameTail(QFile &file) const
    {
        if (m_tail.isEmpty())
            return true;
        return file.seek(m_lines.size() - m_tail.size()) && file.read(m_tail.size()) == m_tail;
    }

    QString m_path;
    LineIndex m_lines{ LineIndex::Keep::CountOnly };
    QByteArray m_tail;
    qint64 m_size = -1; // bytes, at the last count
    QDateTime m_modified;
    bool m_counted = false;
    Count m_last;
};
}

struct DayFileTally::Wake
{
    std::mutex mutex;
    std::condition_variable asked;
    bool look = false;
    bool ending = false;

    // Waits for a look to be asked for; false once the job is to end.
    bool next()
    {
        std::unique_lock lock(mutex);
        asked.wait(lock, [this] { return look || ending; });
        look = false;
        return !ending;
    }
};

DayFileTally::DayFileTally(QObject *parent)
    : QObject(parent)
    , m_job(this)
{
}

DayFileTally::~DayFileTally()
{
    stop();
}

void DayFileTally::follow(const QString &path)
{
    stop();
    m_path = path;
    m_wake = std::make_shared<Wake>();
    m_job.start([this, path, wake = m_wake](const std::atomic_bool &halt, const BackgroundJob::Outbox &outbox) {
        Counting counting(path);
        std::optional<Count> sent;
        while (wake->next()) {
            const Count count = counting.look(halt);
            if (halt.load())
                return;
            if (sent == count)
                continue;
            sent = count;
            outbox.post([this, path, count] { Q_EMIT counted(path, count.records, count.bytes, count.why); });
        }
    });
}

void DayFileTally::look()
{
    if (!m_wake)
        return;
    {
        const std::lock_guard lock(m_wake->mutex);
        m_wake->look = true;
    }
    m_wake->asked.notify_one();
}

void DayFileTally::stop()
{
    if (m_wake) {
        {
            const std::lock_guard lock(m_wake->mutex);
            m_wake->ending = true;
        }
        m_wake->asked.notify_one();
        m_wake.reset();
    }
    m_job.stop();
    m_path.clear();
}

void DayFileTally::lookAt(const QString &path, qint64 writtenBytes, qint64 monotonicMs)
{
    if (path != m_path) {
        if (path.isEmpty()) {
            stop();
            return;
        }
        follow(path);
        m_writtenAtLook = -1;
    }
    if (writtenBytes == m_writtenAtLook && monotonicMs - m_lookedAt < kIdleLookMs)
        return;
    m_writtenAtLook = writtenBytes;
    m_lookedAt = monotonicMs;
    look();
}
