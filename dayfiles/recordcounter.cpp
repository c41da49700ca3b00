#include "recordcounter.h"

#include "filesearch.h"
#include "lineindex.h"
#include "sharedreadfile.h"

#include <QFile>

RecordCounter::RecordCounter(QObject *parent)
    : QObject(parent)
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

void RecordCounter::start(const QStringList &files)
{
    stop();
    const int run = m_run;
    m_job.start([this, run, files](const std::atomic_bool &halt) {
        for (int index = 0; index < files.size() && !halt.load(); ++index) {
            QString why;
            const qint64 records = count(files.at(index), halt, &why);
            if (halt.load())
                return;
            QMetaObject::invokeMethod(
                this,
                [this, run, index, records, why] {
                    if (run == m_run)
                        Q_EMIT counted(index, records, why);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [this, run] {
                if (run == m_run)
                    Q_EMIT finished();
            },
            Qt::QueuedConnection);
    });
}

void RecordCounter::stop()
{
    m_job.stop();
    ++m_run;
}
