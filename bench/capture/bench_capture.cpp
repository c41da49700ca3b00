// Time per captured chunk: each call looks the day file's path up and appends to the
// file kept open, as every channel-1 receive does. Then, with the day file on /dev/full,
// the time per chunk while more and more chunks are held: it must not grow with them.
#include "capturelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace {
constexpr int kChunkBytes = 100; // bytes
constexpr int kCalls = 20000;
constexpr int kRounds = 3;
const QString kStamp = QStringLiteral("010226");
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    QTemporaryDir dir(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_capture-XXXXXX")
                                     : base + QStringLiteral("/bench_capture-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    CaptureLog log(dir.path());
    log.setFileName(kStamp);
    if (!log.ensureDayFile(kStamp)) {
        std::fprintf(stderr, "%s\n", qPrintable(log.errorString()));
        return 1;
    }
    QByteArray chunk(kChunkBytes, 'x');
    chunk[kChunkBytes - 1] = '\r';

    std::printf("folder %s, %d calls of CaptureData with %d-byte chunks per round\n", qPrintable(dir.path()),
                kCalls, kChunkBytes);
    for (int round = 1; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kCalls; ++i) {
            if (log.CaptureData(chunk) != CaptureLog::Written) {
                std::fprintf(stderr, "%s\n", qPrintable(log.errorString()));
                return 1;
            }
        }
        const double micros = double(timer.nsecsElapsed()) / 1000.0 / kCalls;
        std::printf("round %d: %.2f us per CaptureData call\n", round, micros);
    }
    const qint64 expected = qint64(kRounds) * kCalls * (kChunkBytes + 2);
    const qint64 size = QFileInfo(log.pathFor(kStamp)).size();
    std::printf("day file %lld bytes (%s)\n", static_cast<long long>(size), size == expected ? "as expected" : "WRONG");
    if (size != expected)
        return 1;

    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        return 0;
    CaptureLog full(dir.path() + QStringLiteral("/full"));
    full.setFileName(kStamp);
    QDir().mkpath(full.folder());
    QFile::link(QStringLiteral("/dev/full"), full.pathFor(kStamp));
    const QByteArray record(4096, 'x'); // about what one read of a busy line brings
    std::printf("day file on /dev/full, %d-byte chunks:\n", int(record.size()));
    for (int mib = 0; mib < 64; mib += 16) {
        while (full.pendingBytes() < (qint64(mib) << 20))
            full.CaptureData(record);
        QElapsedTimer timer;
        timer.start();
        constexpr int kHeldCalls = 1000;
        for (int i = 0; i < kHeldCalls; ++i)
            full.CaptureData(record);
        std::printf("  %2d MiB held: %.2f us per chunk\n", mib, double(timer.nsecsElapsed()) / 1000.0 / kHeldCalls);
    }
    return 0;
}
