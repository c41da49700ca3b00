#include "daysearch.h"

#include "filesearch.h"
#include "lineindex.h"
#include "recordtime.h"

#include <QFileInfo>

#include <chrono>

namespace {
constexpr auto kReportEvery = std::chrono::milliseconds(50);
}

DaySearch::DaySearch(QObject *parent)
    : QObject(parent)
    , m_job(this)
{
}

DaySearch::~DaySearch() = default;

void DaySearch::post(const BackgroundJob::Outbox &outbox, int run, std::function<void()> call)
{
    // A call from a search that has since been replaced or cancelled is dropped.
    outbox.post([this, run, call = std::move(call)] {
        if (run == m_run)
            call();
    });
}

bool DaySearch::start(const QStringList &files, const QByteArray &pattern, ByteFinder::Case matching)
{
    m_job.stop();
    const int run = ++m_run;
    m_running = false;
    m_error.clear();
    if (pattern.isEmpty()) {
        m_error = QStringLiteral("Nothing to look for");
        return false;
    }
    if (pattern.size() > LineIndex::MaxLineBytes) {
        m_error = QStringLiteral("The text to look for is longer than a line (%1 bytes)").arg(LineIndex::MaxLineBytes);
        return false;
    }
    m_running = true;
    const ByteFinder finder(pattern, matching);
    m_job.start([this, run, files, finder](const std::atomic_bool &stop, const BackgroundJob::Outbox &outbox) {
        using Clock = std::chrono::steady_clock;
        // Measured here, not on the window's thread: ten years of day files are thousands of lookups.
        qint64 total = 0; // bytes
        for (const QString &path : files)
            total += QFileInfo(path).size();
        QList<Hit> batch;
        qint64 searched = 0; // bytes
        int hits = 0;
        QString errors;
        auto last = Clock::now();
        const auto report = [&](bool always) {
            if (!always && Clock::now() - last < kReportEvery)
                return;
            last = Clock::now();
            if (!batch.isEmpty()) {
                post(outbox, run, [this, hits = std::move(batch)] { Q_EMIT found(hits); });
                batch.clear();
            }
            post(outbox, run, [this, shown = std::min(searched, total), total] { Q_EMIT progressed(shown, total); });
        };
        End end = End::Done;
        for (int index = 0; index < files.size() && end == End::Done; ++index) {
            const qint64 before = searched;
            const auto onFound = [&](qint64 offset, QByteArrayView line) {
                batch.append(Hit{ index, offset, line.toByteArray(), RecordTime::in(line) });
                return ++hits < MaxHits;
            };
            const auto onProgress = [&](qint64 bytes) {
                searched = before + bytes;
                report(false);
            };
            QString why;
            switch (FileSearch::search(files.at(index), finder, stop, onFound, onProgress, &why)) {
            case FileSearch::End::Done:
                break;
            case FileSearch::End::Stopped:
                end = stop.load() ? End::Cancelled : End::HitLimit;
                break;
            case FileSearch::End::Failed:
                errors += (errors.isEmpty() ? QString() : QStringLiteral("\n")) + why;
                break;
            }
        }
        report(true);
        post(outbox, run, [this, end, errors] {
            m_running = false;
            m_error = errors;
            Q_EMIT finished(end);
        });
    });
    return true;
}

void DaySearch::cancel()
{
    if (!m_running)
        return;
    m_job.stop();
    ++m_run;
    m_running = false;
    Q_EMIT finished(End::Cancelled);
}
