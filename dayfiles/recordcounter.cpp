#include "recordcounter.h"

#include "filesearch.h"
#include "lineindex.h"
#include "sharedreadfile.h"

#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <thread>

namespace {
constexpr auto kReportEvery = std::chrono::milliseconds(50);
constexpr auto kLookEvery = std::chrono::milliseconds(1000); // a followed file's size and time
constexpr auto kStopLook = std::chrono::milliseconds(20);    // the stop flag, between looks
}

RecordCounter::RecordCounter(QObject *parent)
    : QObject(parent)
    , m_job(this)
{
}

RecordCounter::~RecordCounter() = default;

qint64 RecordCounter::count(const QString &path, const std::atomic_bool &stop, QString *why)
{
    QFile file;
    if (!SharedReadFile::open(file, path, why))
        return -1;
    LineIndex lines(LineIndex::Keep::CountOnly);
    QByteArray block(FileSearch::BlockBytes, Qt::Uninitialized);
    while (!stop.load(std::memory_order_relaxed)) {
        const qint64 got = file.read(block.data(), block.size());
        if (got < 0) {
            if (why)
                *why = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
            return -1;
        }
        if (got == 0)
            break;
        lines.append(QByteArrayView(block.constData(), got));
    }
    return lines.records();
}

void RecordCounter::deliver(int run, const QList<Count> &counts)
{
    for (const Count &c : counts) {
        if (run != m_run)
            return;
        Q_EMIT measured(c.file, c.size, c.modified);
        Q_EMIT counted(c.file, c.records, c.why);
    }
}

void RecordCounter::start(const QStringList &files, Follow follow, const QList<Stamp> &known)
{
    stop();
    const int run = m_run;
    m_job.start([this, run, files, follow, known](const std::atomic_bool &halt, const BackgroundJob::Outbox &outbox) {
        using Clock = std::chrono::steady_clock;
        // In batches: ten thousand small files are counted faster than the window could take one call each.
        QList<Count> batch;
        auto last = Clock::now();
        const auto send = [&] {
            if (!batch.isEmpty())
                outbox.post([this, run, counts = std::exchange(batch, {})] { deliver(run, counts); });
            last = Clock::now();
        };
        QList<Stamp> seen = known;
        seen.resize(files.size(), { -1, QDateTime() });
        const auto countChanged = [&] {
            for (int index = 0; index < files.size() && !halt.load(); ++index) {
                const QFileInfo info(files.at(index));
                const Stamp now{ info.exists() ? info.size() : -1, info.lastModified() };
                if (seen.at(index).first >= 0 && now == seen.at(index))
                    continue;
                seen[index] = now;
                Count c{ index, 0, QString(), now.first, now.second };
                c.records = count(files.at(index), halt, &c.why);
                if (halt.load())
                    return;
                batch.append(std::move(c));
                if (Clock::now() - last >= kReportEvery)
                    send();
            }
            send();
        };
        countChanged();
        if (halt.load())
            return;
        outbox.post([this, run] {
            if (run == m_run)
                Q_EMIT finished();
        });
        // Followed: a file cut short, grown or replaced is counted again at the next look.
        while (follow == Follow::Changes && !halt.load()) {
            for (auto waited = Clock::duration(); waited < kLookEvery && !halt.load(); waited += kStopLook)
                std::this_thread::sleep_for(kStopLook);
            countChanged();
        }
    });
}

void RecordCounter::stop()
{
    m_job.stop();
    ++m_run;
}
