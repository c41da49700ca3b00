#include "capturelog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QByteArray kLineBreak = QByteArrayLiteral("\r\n");
const QByteArray kTestLine = QByteArrayLiteral("1234567890\r\n");
constexpr int kTestLines = 5;
const QString kFallbackStem = QStringLiteral("test2"); // test2.txt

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
}

CaptureLog::CaptureLog(const QString &folder)
    : m_folder(folder)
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
    return pathFor(kFallbackStem);
}

qsizetype CaptureLog::pendingBytes() const
{
    qsizetype bytes = 0;
    for (const QByteArray &record : m_pending)
        bytes += record.size();
    return bytes;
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

QString CaptureLog::existingFile(const QString &fileNameText)
{
    const QString path = pathFor(fileNameText);
    if (path.isEmpty()) {
        m_errorString = QStringLiteral("File not found: ") + namesNoFile(fileNameText, m_folder);
        return {};
    }
    if (!QFileInfo::exists(path)) {
        m_errorString = QStringLiteral("File not found: %1").arg(shown(path));
        return {};
    }
    return path;
}

CaptureLog::Result CaptureLog::CaptureData(const QString &fileNameText, const QByteArray &Data)
{
    // Looked up, never created here: a missing file is the fallback file's business.
    const QString path = existingFile(fileNameText);
    if (path.isEmpty())
        return NotFound;
    return appendRecords(path, Open::Existing, Data);
}

bool CaptureLog::CaptureFallback(const QByteArray &Data)
{
    if (!ensureFolder()) {
        m_pending.append(Data + kLineBreak);
        return false;
    }
    return appendRecords(fallbackPath(), Open::CreateWhenMissing, Data) == Written;
}

CaptureLog::Result CaptureLog::testWrite(const QString &fileNameText)
{
    const QString path = existingFile(fileNameText);
    if (path.isEmpty())
        return NotFound;
    qsizetype accepted = 0;
    return append(path, Open::Existing, kTestLine.repeated(kTestLines), accepted);
}

CaptureLog::Result CaptureLog::writePending(const QString &fileNameText)
{
    if (m_pending.isEmpty())
        return Written;
    const QString path = existingFile(fileNameText);
    if (path.isEmpty())
        return NotFound;
    return appendHeld(path, Open::Existing, m_pending);
}

CaptureLog::Result CaptureLog::appendRecords(const QString &path, Open how, const QByteArray &Data)
{
    QList<QByteArray> records = m_pending;
    records.append(Data + kLineBreak);
    return appendHeld(path, how, records);
}

CaptureLog::Result CaptureLog::appendHeld(const QString &path, Open how, const QList<QByteArray> &records)
{
    // One buffer, one write: what a failing write took is known to the byte, so
    // nothing is written twice when the rest goes out later.
    QByteArray buffer;
    for (const QByteArray &record : records)
        buffer.append(record);

    qsizetype accepted = 0;
    const Result result = append(path, how, buffer, accepted);
    if (result == NotFound)
        return NotFound;
    keepUnwritten(records, accepted);
    return result;
}

CaptureLog::Result CaptureLog::append(const QString &path, Open how, const QByteArray &buffer,
                                      qsizetype &accepted)
{
    accepted = 0;
    QFile file(path);
    // Unbuffered: every write reaches the file at once and reports what it took.
    QIODevice::OpenMode mode = QIODevice::Append | QIODevice::Unbuffered;
    if (how == Open::Existing)
        mode |= QIODevice::ExistingOnly;
    if (!file.open(mode)) {
        if (how == Open::Existing && !QFileInfo::exists(path)) {
            m_errorString = QStringLiteral("File not found: %1").arg(shown(path));
            return NotFound;
        }
        m_errorString = QStringLiteral("Cannot open %1: %2").arg(shown(path), file.errorString());
        return Failed;
    }
    while (accepted < buffer.size()) {
        const qint64 written = file.write(buffer.constData() + accepted, buffer.size() - accepted);
        if (written <= 0) {
            m_errorString = QStringLiteral("Cannot write %1: %2").arg(shown(path), file.errorString());
            file.close();
            return Failed;
        }
        accepted += written;
    }
    file.close();
    // The bytes were taken; a failing close is said, but they are not held again.
    if (file.error() != QFileDevice::NoError) {
        m_errorString = QStringLiteral("Cannot close %1: %2").arg(shown(path), file.errorString());
        return Failed;
    }
    m_errorString.clear();
    return Written;
}

void CaptureLog::keepUnwritten(const QList<QByteArray> &records, qsizetype accepted)
{
    QList<QByteArray> kept;
    for (const QByteArray &record : records) {
        if (accepted >= record.size()) {
            accepted -= record.size();
            continue;
        }
        kept.append(accepted > 0 ? record.mid(accepted) : record);
        accepted = 0;
    }
    m_pending = kept;
}
