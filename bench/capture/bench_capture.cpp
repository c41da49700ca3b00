// Time per captured chunk: each call looks the day file up, opens it, appends and
// closes it, as every channel-1 receive does.
#include "capturelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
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
            if (log.CaptureData(kStamp, chunk) != CaptureLog::Written) {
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
    return size == expected ? 0 : 1;
}
