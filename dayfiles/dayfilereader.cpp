#include "dayfilereader.h"

#include "filesearch.h"
#include "sharedreadfile.h"

#include <QFile>
#include <QFileInfo>

DayFileReader::DayFileReader(QObject *parent)
    : QObject(parent)
{
    m_poll.setInterval(PollInterval);
    connect(&m_poll, &QTimer::timeout, this, &DayFileReader::refresh);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &DayFileReader::refresh);
}

bool DayFileReader::open(const QString &path)
{
    close();
    m_path = path;
    if (!reload()) {
        close();
        return false;
    }
    m_poll.start();
    return true;
}

void DayFileReader::close()
{
    m_poll.stop();
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    m_lines.clear();
    m_path.clear();
    m_gone = false;
}

void DayFileReader::fail(const QString &text)
{
    if (text == m_error)
        return;
    m_error = text;
    Q_EMIT errorOccurred(text);
}

bool DayFileReader::reload()
{
    m_lines.clear();
    // A file made anew drops out of the watcher: watch the path again.
    if (!m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    return readFrom(0);
}

bool DayFileReader::readFrom(qint64 offset)
{
    QFile file;
    QString why;
    if (!SharedReadFile::open(file, m_path, &why)) {
        fail(why);
        return false;
    }
    m_modified = QFileInfo(m_path).lastModified();
    if (!file.seek(offset)) {
        fail(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
        return false;
    }
    const qint64 size = file.size();
    QByteArray block(qsizetype(std::clamp<qint64>(size - offset, 0, FileSearch::BlockBytes)), Qt::Uninitialized);
    for (qint64 left = size - offset; left > 0;) {
        const qint64 got = file.read(block.data(), std::min<qint64>(left, block.size()));
        if (got < 0) {
            fail(QStringLiteral("Cannot read %1: %2").arg(m_path, file.errorString()));
            return false;
        }
        if (got == 0)
            break; // cut short since it was measured; the next look sees it
        m_lines.append(QByteArrayView(block.constData(), got));
        left -= got;
    }
    m_error.clear();
    return true;
}

void DayFileReader::refresh()
{
    if (m_path.isEmpty())
        return;
    const QFileInfo named(m_path);
    if (!named.exists()) {
        if (!m_gone) {
            m_gone = true;
            m_lines.clear();
            Q_EMIT reloaded();
        }
        fail(QStringLiteral("%1 is no longer there").arg(m_path));
        return;
    }
    const qint64 size = named.size();
    const qint64 indexed = m_lines.size();
    // Back, shorter, or rewritten to the same length.
    if (m_gone || size < indexed || (size == indexed && named.lastModified() != m_modified)) {
        m_gone = false;
        if (reload())
            Q_EMIT reloaded();
        return;
    }
    if (size == indexed)
        return;
    const qsizetype firstLine = m_lines.lineCount() - 1;
    if (readFrom(indexed))
        Q_EMIT grew(firstLine);
}

QByteArray DayFileReader::bytes(qint64 from, qint64 to) const
{
    QFile file;
    if (m_path.isEmpty() || to <= from || !SharedReadFile::open(file, m_path, nullptr) || !file.seek(from))
        return {};
    return file.read(to - from);
}

QByteArray DayFileReader::line(qsizetype index) const
{
    if (index < 0 || index >= m_lines.lineCount())
        return {};
    return bytes(m_lines.lineStart(index), m_lines.lineEnd(index));
}
