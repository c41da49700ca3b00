#include "filesearch.h"

#include "lineindex.h"
#include "sharedreadfile.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace {
constexpr qsizetype kContext = LineIndex::MaxLineBytes; // bytes kept either side of a block's end

bool isBreak(char c)
{
    return c == '\r' || c == '\n';
}

// The line around a match at `at` in `bytes`, no further than kContext bytes either side.
std::pair<qsizetype, qsizetype> lineAround(QByteArrayView bytes, qsizetype at, qsizetype length)
{
    qsizetype start = at;
    const qsizetype earliest = std::max<qsizetype>(0, at - kContext);
    while (start > earliest && !isBreak(bytes[start - 1]))
        --start;
    qsizetype end = at + length;
    const qsizetype latest = std::min(bytes.size(), at + kContext);
    while (end < latest && !isBreak(bytes[end]))
        ++end;
    return { start, end };
}

// Reports each line with a match whose start lies in [from, limit) of the bytes; the
// bytes reach at least kContext past limit unless they end the file. Returns where
// the next search starts, or -1 when it is to end.
qsizetype searchWindow(QByteArrayView bytes, qsizetype from, qsizetype limit, const ByteFinder &finder,
                       qint64 base, const FileSearch::Found &found, const std::atomic_bool *stop)
{
    const QByteArrayView window = bytes.first(std::min(bytes.size(), limit + finder.patternSize() - 1));
    while (from < limit) {
        if (stop && stop->load(std::memory_order_relaxed))
            return -1;
        const qsizetype at = finder.find(window, from);
        if (at < 0 || at >= limit)
            return limit;
        const auto [start, end] = lineAround(bytes, at, finder.patternSize());
        if (!found(base + at, bytes.sliced(start, end - start)))
            return -1;
        from = std::max(end, at + 1);
    }
    return from;
}
}

namespace FileSearch {

End search(const QString &path, const ByteFinder &finder, const std::atomic_bool &stop, const Found &found,
           const Progress &progress, QString *why)
{
    QFile file;
    if (!SharedReadFile::open(file, path, why))
        return End::Failed;
    // The block, with what is kept of the one before in front of it.
    QByteArray buffer(BlockBytes + 2 * kContext, Qt::Uninitialized);
    qsizetype used = 0;
    qint64 base = 0;      // file offset of buffer[0]
    qsizetype from = 0;   // where the search goes on, in the buffer
    for (;;) {
        if (stop.load(std::memory_order_relaxed))
            return End::Stopped;
        const qint64 got = file.read(buffer.data() + used, buffer.size() - used);
        if (got < 0) {
            if (why)
                *why = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
            return End::Failed;
        }
        used += qsizetype(got);
        const bool atEnd = got == 0 || file.atEnd();
        const qsizetype limit = atEnd ? used : std::max<qsizetype>(from, used - kContext);
        from = searchWindow(QByteArrayView(buffer.constData(), used), from, limit, finder, base, found, &stop);
        if (from < 0)
            return End::Stopped;
        progress(base + limit);
        if (atEnd)
            return End::Done;
        // Keep kContext bytes before the limit and everything after it.
        const qsizetype keep = std::max<qsizetype>(0, limit - kContext);
        std::memmove(buffer.data(), buffer.constData() + keep, size_t(used - keep));
        used -= keep;
        from -= keep;
        base += keep;
    }
}

}
