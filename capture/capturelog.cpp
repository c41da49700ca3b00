#include "capturelog.h"

#include "appendfile.h"
#include "rescuefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <utility>

namespace {
constexpr auto &kLineBreak = HeldChunks::kLineBreak;
constexpr qint64 kLineBreakSize = HeldChunks::kLineBreakSize; // bytes
constexpr char kTestLine[] = "1234567890\r\n";
constexpr int kTestLines = 5;

QString fallbackStem()
{
    return QStringLiteral("test2"); // test2.txt
}

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString namesNoFile(const QString &text, const QString &folder)
{
    QString visible = text.trimmed();
    visible.replace(QChar(u'\0'), QStringLiteral("\\0"));
    return QStringLiteral("\"%1\" names no file in %2").arg(visible, shown(folder));
}

QString bytesText(qint64 bytes)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions); // "12,345": groups, whatever the desktop's language
    return c.toString(bytes) + (bytes == 1 ? QStringLiteral(" byte") : QStringLiteral(" bytes"));
}
}

CaptureLog::CaptureLog(const QString &folder, DayClock::Source clock, qint64 heldCap)
    : m_folder(folder)
    , m_clock(std::move(clock))
    , m_held(heldCap)
{
}

QString CaptureLog::pathFor(const QString &fileNameText) const
{
    const QString name = fileNameText.trimmed();
    // The box is typed into by hand: it may only name a file of the folder itself.
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(u'\0'))
        || name == QLatin1String(".") || name == QLatin1String(".."))
        return QString();
    const bool endsWithSeparator = m_folder.endsWith(QLatin1Char('/')) || m_folder.endsWith(QLatin1Char('\\'));
    return m_folder + (endsWithSeparator ? QString() : QStringLiteral("/")) + name + QStringLiteral(".txt");
}

QString CaptureLog::fallbackPath() const
{
    return pathFor(fallbackStem());
}

bool CaptureLog::ensureFolder()
{
    if (QFileInfo(m_folder).isDir() || QDir().mkpath(m_folder))
        return true;
    m_errorString = QStringLiteral("Cannot create the folder %1").arg(shown(m_folder));
    return false;
}

bool CaptureLog::ensureDayFile(const QString &dayStamp)
{
    const QString path = pathFor(dayStamp);
    if (path.isEmpty()) {
        m_errorString = QStringLiteral("Cannot create the day file: ") + namesNoFile(dayStamp, m_folder);
        return false;
    }
    if (QFileInfo::exists(path)) {
        m_errorString.clear();
        return true;
    }
    if (!ensureFolder())
        return false;
    // NewOnly: a file that appeared meanwhile is never truncated.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path)) {
            m_errorString.clear();
            return true;
        }
        m_errorString = QStringLiteral("Cannot create %1: %2").arg(shown(path), file.errorString());
        return false;
    }
    file.close();
    if (file.error() != QFileDevice::NoError) {
        m_errorString = QStringLiteral("Cannot create %1: %2").arg(shown(path), file.errorString());
        return false;
    }
    m_errorString.clear();
    return true;
}

CaptureLog::Result CaptureLog::hold(const QByteArray &Data, qint64 alreadyWritten, const QString &reason)
{
    if (!reason.isEmpty())
        m_heldReason = reason;
    m_errorString = m_heldReason;
    failed();
    return m_held.hold(Data, alreadyWritten) ? Failed : Dropped;
}

void CaptureLog::failed()
{
    if (!m_failing)
        ++m_faults;
    m_failing = true;
}

void CaptureLog::noteWritten(const QString &path, qint64 bytes)
{
    if (bytes <= 0)
        return;
    m_writtenBytes += bytes;
    m_sinceLastWrite.start();
    if (!m_unsynced.contains(path))
        m_unsynced.append(path);
}

QString CaptureLog::namedPath(const QString &fileNameText)
{
    const QString path = pathFor(fileNameText);
    if (path.isEmpty())
        m_errorString = QStringLiteral("File not found: ") + namesNoFile(fileNameText, m_folder);
    return path;
}

AppendFile::Open CaptureLog::openAppend(AppendFile &file, const QString &path, bool createWhenMissing)
{
    const AppendFile::Open opened = file.open(path, createWhenMissing);
    if (opened == AppendFile::Missing)
        m_errorString = QStringLiteral("File not found: %1").arg(shown(path));
    else if (opened == AppendFile::Failed)
        m_errorString = QStringLiteral("Cannot open %1: %2").arg(shown(path), file.errorString());
    else if (opened == AppendFile::NotAFile)
        m_errorString = QStringLiteral("%1 is %2").arg(shown(path), file.errorString());
    return opened;
}

AppendFile::Open CaptureLog::openNamed(const QString &fileNameText)
{
    if (fileNameText == m_namedText && m_named.stillNamed())
        return AppendFile::Opened;
    closeNamed();
    const QString path = namedPath(fileNameText);
    if (path.isEmpty())
        return AppendFile::Missing;
    const AppendFile::Open opened = openAppend(m_named, path, false);
    if (opened == AppendFile::Opened) {
        m_namedText = fileNameText;
        m_namedPath = path;
    }
    return opened;
}

void CaptureLog::closeNamed()
{
    // The bytes were taken: a failing close is said in the report, they are not held again.
    if (!m_named.close())
        m_closeError = QStringLiteral("Cannot close %1: %2").arg(shown(m_namedPath), m_named.errorString());
    m_namedText.clear();
    m_namedPath.clear();
}

CaptureLog::Result CaptureLog::namedWritten()
{
    m_errorString.clear();
    if constexpr (!AppendFile::kCanStayOpen)
        closeNamed();
    return Written;
}

CaptureLog::Result CaptureLog::closeWritten(AppendFile &file, const QString &path)
{
    // The bytes were taken; a failing close is said, but they are not held again.
    if (!file.close()) {
        m_errorString = QStringLiteral("Cannot close %1: %2").arg(shown(path), file.errorString());
        failed();
        return Failed;
    }
    m_errorString.clear();
    worked();
    return Written;
}

qint64 CaptureLog::writeHeld(AppendFile &file, bool &complete)
{
    qint64 taken = 0;
    complete = true;
    m_held.forEachPiece([&](const char *data, qint64 size) {
        const qint64 n = file.write(data, size);
        taken += n;
        complete = n == size;
        return complete;
    });
    m_held.release(taken);
    return taken;
}

CaptureLog::Chunk CaptureLog::capture(const QByteArray &Data)
{
    switch (CaptureData(Data)) {
    case Written:
        return Chunk::Written;
    case NotFound:
        return fallback(Data);
    case Failed:
        return Chunk::Held;
    case Dropped:
        return Chunk::Dropped;
    }
    return Chunk::Held;
}

CaptureLog::Result CaptureLog::CaptureData(const QByteArray &Data)
{
    // Behind held chunks, in order: they are tried again at the tick, not per chunk.
    if (!m_held.isEmpty())
        return hold(Data);
    // Never created here: a missing file is the fallback file's business.
    const AppendFile::Open opened = openNamed(m_fileName);
    const Result result = appendRecord(m_named, opened, m_namedPath, Data);
    if (result != Written) {
        if (result == NotFound)
            m_fallbackReason = m_errorString;
        closeNamed();
        return result;
    }
    m_fallbackReason.clear();
    worked();
    return namedWritten();
}

bool CaptureLog::CaptureFallback(const QByteArray &Data)
{
    return fallback(Data) == Chunk::ToFallback;
}

CaptureLog::Chunk CaptureLog::fallback(const QByteArray &Data)
{
    const auto held = [](Result result) { return result == Dropped ? Chunk::Dropped : Chunk::Held; };
    if (!m_held.isEmpty())
        return held(hold(Data));
    if (!ensureFolder())
        return held(hold(Data, 0, m_errorString));
    // Opened for this one chunk: the fallback file is for the moments the day file is missing.
    const QString path = fallbackPath();
    AppendFile file;
    const AppendFile::Open opened = openAppend(file, path, true);
    // Created when missing, so never NotFound.
    if (const Result result = appendRecord(file, opened, path, Data); result != Written)
        return held(result);
    return closeWritten(file, path) == Written ? Chunk::ToFallback : Chunk::CloseFailed;
}

CaptureLog::Result CaptureLog::appendRecord(AppendFile &file, AppendFile::Open opened, const QString &path,
                                            const QByteArray &Data)
{
    switch (opened) {
    case AppendFile::Missing:
        return NotFound;
    case AppendFile::NotAFile:
        // The day file refused as an unsafe name is; the fallback file has no fallback.
        return &file == &m_named ? NotFound : hold(Data, 0, m_errorString);
    case AppendFile::Failed:
        return hold(Data, 0, m_errorString);
    case AppendFile::Opened:
        break;
    }
    const qint64 taken = file.write(Data.constData(), Data.size(), kLineBreak, kLineBreakSize);
    noteWritten(path, taken);
    if (taken < Data.size() + kLineBreakSize)
        return hold(Data, taken, QStringLiteral("Cannot write %1: %2").arg(shown(path), file.errorString()));
    return Written;
}

CaptureLog::Result CaptureLog::testWrite()
{
    switch (openNamed(m_fileName)) {
    case AppendFile::Missing:
        return NotFound;
    case AppendFile::Failed:
    case AppendFile::NotAFile:
        return Failed;
    case AppendFile::Opened:
        break;
    }
    const QByteArray lines = QByteArray(kTestLine).repeated(kTestLines);
    const qint64 taken = m_named.write(lines.constData(), lines.size());
    noteWritten(m_namedPath, taken);
    if (taken < lines.size()) {
        m_errorString = QStringLiteral("Cannot write %1: %2").arg(shown(m_namedPath), m_named.errorString());
        closeNamed();
        return Failed;
    }
    return namedWritten();
}

CaptureLog::Result CaptureLog::writePending()
{
    if (m_held.isEmpty())
        return Written;
    switch (openNamed(m_fileName)) {
    case AppendFile::Missing:
        // Held, never written into a new file of its own making.
        return NotFound;
    case AppendFile::NotAFile:
        m_heldReason = m_errorString;
        return NotFound;
    case AppendFile::Failed:
        m_heldReason = m_errorString;
        return Failed;
    case AppendFile::Opened:
        break;
    }
    bool complete = true;
    noteWritten(m_namedPath, writeHeld(m_named, complete));
    if (!complete) {
        m_errorString = m_heldReason
            = QStringLiteral("Cannot write %1: %2").arg(shown(m_namedPath), m_named.errorString());
        closeNamed();
        return Failed;
    }
    m_heldReason.clear();
    worked();
    return namedWritten();
}

void CaptureLog::syncAll()
{
    m_syncError = std::exchange(m_closeError, QString());
    for (const QString &path : std::as_const(m_unsynced)) {
        if (m_named.isOpen() && path == m_namedPath) {
            // The kept file is the one written, whatever its path names by now.
            if (!m_named.sync()) {
                m_syncError = QStringLiteral("Cannot sync %1: %2").arg(shown(path), m_named.errorString());
                closeNamed();
            }
            continue;
        }
        AppendFile file;
        // A file gone meanwhile has nothing left to sync.
        if (file.open(path, false) != AppendFile::Opened)
            continue;
        if (!file.sync())
            m_syncError = QStringLiteral("Cannot sync %1: %2").arg(shown(path), file.errorString());
    }
    m_unsynced.clear();
}

void CaptureLog::tick()
{
    writePending();
    syncAll();
    // A new day, another box text or a file gone: nothing stays open on the old one.
    if (m_named.isOpen() && (m_fileName != m_namedText || !m_named.stillNamed()))
        closeNamed();
}

CaptureLog::Rescue CaptureLog::finish(const QString &rescueFolder)
{
    Rescue rescue;
    writePending();
    if (!m_held.isEmpty()) {
        rescue.bytes = m_held.bytes();
        QString stem = m_fileName.trimmed();
        if (pathFor(stem).isEmpty() || stem.isEmpty())
            stem = QStringLiteral("capture");
        AppendFile file;
        const bool folderMade = QDir().mkpath(rescueFolder);
        const QString path = folderMade ? RescueFiles::create(file, rescueFolder, stem, m_clock()) : QString();
        if (!folderMade) {
            rescue.error = QStringLiteral("Cannot create the folder %1").arg(shown(rescueFolder));
        } else if (path.isEmpty()) {
            rescue.error = QStringLiteral("Cannot create a rescue file in %1: %2").arg(shown(rescueFolder), file.errorString());
        } else {
            bool complete = true;
            const qint64 taken = writeHeld(file, complete);
            if (!complete)
                rescue.error = QStringLiteral("Cannot write %1: %2").arg(shown(path), file.errorString());
            else if (!file.sync() || !file.close())
                rescue.error = QStringLiteral("Cannot sync %1: %2").arg(shown(path), file.errorString());
            if (taken > 0)
                rescue.path = path;
        }
    }
    syncAll();
    closeNamed();
    return rescue;
}

QString CaptureLog::Rescue::text() const
{
    if (bytes == 0)
        return QString();
    if (error.isEmpty())
        return QStringLiteral("The day file did not take the last %1 of the capture; they were saved in %2")
            .arg(bytesText(bytes), shown(path));
    if (!path.isEmpty())
        return QStringLiteral("The day file did not take the last %1 of the capture; they were saved in %2, "
                              "but not all of them: %3")
            .arg(bytesText(bytes), shown(path), error);
    return QStringLiteral("The day file did not take the last %1 of the capture, and they could not be saved: %2")
        .arg(bytesText(bytes), error);
}

QString CaptureLog::failureText(const QString &description) const
{
    if (m_held.droppedRecords() == 0)
        return description;
    return description + QStringLiteral("\n") + QStringLiteral("Lost: %1 chunks (%2) not kept, the held chunks being at their limit of %3 MiB.")
                                                   .arg(m_held.droppedRecords())
                                                   .arg(bytesText(m_held.droppedBytes()))
                                                   .arg(m_held.cap() >> 20);
}

CaptureLog::ReportInputs CaptureLog::reportInputs() const
{
    return { .fileName = m_fileName,
             .folder = m_folder,
             .writtenBytes = m_writtenBytes,
             .lastWrite = m_sinceLastWrite.isValid() ? m_sinceLastWrite.msecsSinceReference() : -1,
             .held = !m_held.isEmpty(),
             .heldBytes = m_held.bytes(),
             .heldReason = m_held.isEmpty() ? QString() : m_heldReason,
             .droppedChunks = m_held.droppedRecords(),
             .droppedBytes = m_held.droppedBytes(),
             .heldCap = m_held.cap(),
             .syncError = m_syncError,
             .fallbackReason = m_fallbackReason };
}

QString CaptureLog::report() const
{
    ReportInputs inputs = reportInputs();
    if (m_reportInputs != inputs) {
        m_report = buildReport();
        m_reportInputs = std::move(inputs);
    }
    return m_report;
}

QString CaptureLog::buildReport() const
{
    QStringList lines;
    const QString path = pathFor(m_fileName);
    lines.append(path.isEmpty() ? namesNoFile(m_fileName, m_folder) : shown(path));
    lines.append(QStringLiteral("Written since start: %1").arg(bytesText(m_writtenBytes)));
    const QString lastWrite = m_sinceLastWrite.isValid()
        ? DayClock::timeText(m_clock().addMSecs(-m_sinceLastWrite.elapsed()))
        : QStringLiteral("none yet");
    lines.append(QStringLiteral("Last write: %1").arg(lastWrite));
    if (!m_held.isEmpty())
        lines.append(QStringLiteral("Waiting to be written: %1 (%2)").arg(bytesText(m_held.bytes()), m_heldReason));
    if (m_held.droppedRecords() > 0)
        lines.append(QStringLiteral("Lost at the %1 MiB limit of held chunks: %2 chunks (%3)")
                         .arg(m_held.cap() >> 20)
                         .arg(m_held.droppedRecords())
                         .arg(bytesText(m_held.droppedBytes())));
    if (!m_syncError.isEmpty())
        lines.append(m_syncError);
    if (!m_fallbackReason.isEmpty())
        lines.append(QStringLiteral("Captured into %1: %2").arg(shown(fallbackPath()), m_fallbackReason));
    return lines.join(QLatin1Char('\n'));
}
