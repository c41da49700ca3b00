#include "singlecopy.h"

#include "apptitle.h"
#include "shutdownsignals.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>

#include <cstdio>

SingleCopy::SingleCopy(const QString &storeFile)
    : m_path(lockFileFor(storeFile))
{
}

QString SingleCopy::lockFileFor(const QString &storeFile)
{
    // Not "<store>.lock": QSettings takes that one for a moment at every write.
    const QFileInfo store(storeFile);
    return store.absolutePath() + QLatin1Char('/') + store.completeBaseName() + QStringLiteral(".running");
}

bool SingleCopy::claim()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: the copy holding it may run for months. A lock whose
    // process is gone is still taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    return m_lock->error() != QLockFile::LockFailedError;
}

bool SingleCopy::claimOrSay(SingleCopy &copy, ShutdownSignals *stops)
{
    if (copy.claim())
        return true;
    const QString text = QStringLiteral("The program is already running.");
    std::fprintf(stderr, "tarvel: %s (%s)\n", qPrintable(text), qPrintable(QDir::toNativeSeparators(copy.lockFile())));
    std::fflush(stderr);
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok);
    if (stops)
        QObject::connect(stops, &ShutdownSignals::received, &box, [&box] { box.done(QMessageBox::Ok); });
    box.exec();
    return false;
}
