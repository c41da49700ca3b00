#include "singlecopy.h"

#include "apptitle.h"
#include "prompts.h"
#include "shutdownsignals.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/un.h>
#endif

namespace {
const QByteArray kShowRequest = QByteArrayLiteral("show\n");
constexpr int kAskWait = 2000; // milliseconds: a running copy answers from its event loop
constexpr int kCallerDeadlineMs = 2000; // a second start asks at once; a caller silent this long goes
constexpr int kListenCheckMs = 2000;
}

SingleCopy::SingleCopy(const QString &storeFile, QObject *parent)
    : QObject(parent)
    , m_path(lockFileFor(storeFile))
{
    m_listenCheck.setInterval(kListenCheckMs);
    m_listenCheck.setTimerType(Qt::VeryCoarseTimer);
    connect(&m_listenCheck, &QTimer::timeout, this, &SingleCopy::checkListening);
}

SingleCopy::~SingleCopy() = default;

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

QString SingleCopy::socketNameFor(const QString &lockFile)
{
#ifdef Q_OS_UNIX
    const QFileInfo lock(lockFile);
    const QString beside = lock.absolutePath() + QLatin1Char('/') + lock.completeBaseName() + QStringLiteral(".socket");
    if (QFile::encodeName(beside).size() < qsizetype(sizeof(sockaddr_un::sun_path)))
        return beside;
#endif
    // A Windows pipe takes a name, not a path; so does a Unix socket whose path is too long.
    return QStringLiteral("tarvel-")
        + QString::fromLatin1(QCryptographicHash::hash(lockFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

bool SingleCopy::claim()
{
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    m_lock = std::make_unique<QLockFile>(m_path);
    // Never stale by age: the copy holding it may run for months. A lock whose
    // process is gone is still taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        return true;
    if (heldByAnother() || !m_lock->removeStaleLockFile() || !m_lock->tryLock(0))
        return false;
    listen();
    return true;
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

void SingleCopy::listen()
{
    const QString name = socketNameFor(m_path);
    // Holding the lock, a socket left there belongs to a copy that died.
    QLocalServer::removeServer(name);
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SingleCopy::takeCallers);
    }
    m_listenCheck.start();
    // Without it a second start only says that this copy runs; the check tries
    // again, and says so once until it listens.
    const bool listening = m_server->listen(name);
    if (!listening && !m_saidCannotListen)
        std::fprintf(stderr, "tarvel: cannot listen on %s: %s\n", qPrintable(QDir::toNativeSeparators(name)),
                     qPrintable(m_server->errorString()));
    m_saidCannotListen = !listening;
}

void SingleCopy::checkListening()
{
    if (!m_server->isListening()) {
        listen();
        return;
    }
#ifdef Q_OS_UNIX
    const QString socketFile = m_server->fullServerName();
    if (!QFileInfo::exists(socketFile)) {
        m_server->close();
        listen();
    }
#endif
}

void SingleCopy::takeCallers()
{
    while (QLocalSocket *caller = m_server->nextPendingConnection()) {
        if (m_callers.size() >= kMaxCallers)
            letGo(m_callers.constFirst());
        m_callers.append(caller);
        connect(caller, &QLocalSocket::disconnected, this, [this, caller] { letGo(caller); });
        connect(caller, &QLocalSocket::readyRead, this, [this, caller] { readRequest(caller); });
        QTimer::singleShot(kCallerDeadlineMs, caller, [this, caller] { letGo(caller); });
    }
}

void SingleCopy::readRequest(QLocalSocket *caller)
{
    if (caller->bytesAvailable() < kShowRequest.size())
        return;
    // One request, then the caller goes; anything else is ignored.
    const bool show = caller->read(kShowRequest.size()) == kShowRequest;
    letGo(caller);
    if (show)
        Q_EMIT showRequested();
}

void SingleCopy::letGo(QLocalSocket *caller)
{
    if (!m_callers.removeOne(caller))
        return;
    caller->disconnect(this);
    caller->abort();
    caller->deleteLater();
}

bool SingleCopy::askToShow() const
{
    QLocalSocket socket;
    socket.connectToServer(socketNameFor(m_path));
    if (!socket.waitForConnected(kAskWait))
        return false;
    const bool sent = socket.write(kShowRequest) == kShowRequest.size() && socket.waitForBytesWritten(kAskWait);
    socket.disconnectFromServer();
    return sent;
}

bool SingleCopy::claimOrSay(SingleCopy &copy, ShutdownSignals *stops)
{
    if (copy.claim())
        return true;
    copy.askToShow();
    const QString text = QStringLiteral("The program is already running.");
    std::fprintf(stderr, "tarvel: %s (%s)\n", qPrintable(text), qPrintable(QDir::toNativeSeparators(copy.lockFile())));
    std::fflush(stderr);
    QMessageBox box(QMessageBox::NoIcon, appTitle(), text, QMessageBox::Ok);
    Prompts::dress(box);
    if (stops)
        QObject::connect(stops, &ShutdownSignals::received, &box, [&box] { box.done(QMessageBox::Ok); });
    box.exec();
    return false;
}
