#include "dayfilereader.h"

#include "filesearch.h"
#include "sharedreadfile.h"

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
    m_file.close();
    m_lines.clear();
    m_path.clear();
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
    m_file.close();
    m_lines.clear();
    QString why;
    if (!SharedReadFile::open(m_file, m_path, &why)) {
        fail(why);
        return false;
    }
    // A replaced file drops out of the watcher: watch the path again.
    if (!m_watcher.files().contains(m_path))
        m_watcher.addPath(m_path);
    return readFrom(0, m_file.size());
}

bool DayFileReader::readFrom(qint64 offset, qint64 size)
{
    if (!m_file.seek(offset)) {
        fail(QStringLiteral("Cannot read %1: %2").arg(m_path, m_file.errorString()));
        return false;
    }
    QByteArray block(qsizetype(std::min<qint64>(size - offset, FileSearch::BlockBytes)), Qt::Uninitialized);
    for (qint64 left = size - offset; left > 0;) {
        const qint64 got = m_file.read(block.data(), std::min<qint64>(left, block.size()));
        if (got < 0) {
            fail(QStringLiteral("Cannot read %1: %2").arg(m_path, m_file.errorString()));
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
    if (!m_file.isOpen())
        return;
    const QFileInfo named(m_path);
    if (!named.exists()) {
        fail(QStringLiteral("%1 is no longer there; what it held is still shown").arg(m_path));
        return;
    }
    const qint64 size = named.size();
    const qint64 indexed = m_lines.size();
    // Shorter, or the path now names another file than the one held open.
    if (size < indexed || m_file.size() != size) {
        if (reload())
            Q_EMIT reloaded();
        return;
    }
    if (size == indexed)
        return;
    const qsizetype firstLine = m_lines.lineCount() - 1;
    if (readFrom(indexed, size))
        Q_EMIT grew(firstLine);
}

QByteArray DayFileReader::bytes(qint64 from, qint64 to)
{
    if (!m_file.isOpen() || to <= from || !m_file.seek(from))
        return {};
    QByteArray read = m_file.read(to - from);
    return read;
}

QByteArray DayFileReader::line(qsizetype index)
{
    if (index < 0 || index >= m_lines.lineCount())
        return {};
    return bytes(m_lines.lineStart(index), m_lines.lineEnd(index));
}
