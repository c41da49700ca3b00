#include "singlecopy.h"

#include "apptitle.h"
#include "shutdownsignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSysInfo>

#include <cstdio>

SingleCopy::SingleCopy(const QString &storeFile)
    : m_path(lockFileFor(storeFile))
{
}

QString SingleCopy::lockFileFor(const QString &storeFile)
{
    const QFileInfo store(storeFile);
#ifdef Q_OS_WIN
    // The store is a registry key, "\HKEY_CURRENT_USER\Software\Velmora\<title>".
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/tarvel/")
        + windowsFileName(store.fileName()) + QStringLiteral(".running");
#else
    // Not "<store>.lock": QSettings takes that one for a moment at every write.
    return store.absolutePath() + QLatin1Char('/') + store.completeBaseName() + QStringLiteral(".running");
#endif
}

QString SingleCopy::windowsFileName(const QString &name)
{
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name)
        safe.append(c.unicode() < 0x20 || QStringView(u"\\/:*?\"<>|").contains(c) ? QLatin1Char('_') : c);
    while (safe.endsWith(QLatin1Char('.')) || safe.endsWith(QLatin1Char(' ')))
        safe.chop(1);
    static const QStringList devices = { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                         QStringLiteral("NUL") };
    const QString stem = safe.section(QLatin1Char('.'), 0, 0).trimmed();
    const bool numbered = stem.size() == 4 && (stem.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)
                                               || stem.startsWith(QLatin1String("LPT"), Qt::CaseInsensitive))
        && stem.at(3).isDigit();
    if (safe.isEmpty() || numbered || devices.contains(stem, Qt::CaseInsensitive))
        safe.prepend(QLatin1Char('_'));
    return safe;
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
    if (m_lock->error() != QLockFile::LockFailedError)
        return true;
    if (!heldByAnother())
        return m_lock->removeStaleLockFile() && m_lock->tryLock(0);
    return false;
}

bool SingleCopy::heldByAnother() const
{
#ifdef Q_OS_WIN
    // The holder keeps its lock file open without letting anyone delete it, so a file
    // that can be deleted is held by nobody, whichever process its id names now.
    return false;
#else
    // Our own id in it: the copy that wrote it died, and the system has given its
    // id to us since (a restarted container, Wine). QLockFile takes a live process
    // of the same name for the holder.
    qint64 pid = 0;
    QString host;
    QString application;
    if (!m_lock->getLockInfo(&pid, &host, &application))
        return true;
    return pid != QCoreApplication::applicationPid() || host != QSysInfo::machineHostName();
#endif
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
