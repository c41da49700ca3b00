#pragma once

#include "lineindex.h"

#include <QByteArray>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// One day file, read-only, with the index of its lines, followed while it grows: a
// change the file-system watcher reports, or the look at its size every second when
// the watcher misses one (a network share, a file made anew), reads only the bytes
// appended since. A file that got shorter or was rewritten is read again from its
// start. The file is opened only for each read and closed right after, with the
// sharing the capture needs, so it is never held: not even Windows keeps its name
// taken when it is deleted, and the capture can make it anew at once.
class DayFileReader : public QObject
{
    Q_OBJECT

public:
    static constexpr int PollInterval = 1000; // milliseconds

    explicit DayFileReader(QObject *parent = nullptr);

    // Reads the file once for its lines and starts following it. False, with the
    // reason in errorString(), when it cannot be read; the reader is then closed.
    bool open(const QString &path);
    void close();
    bool isOpen() const { return !m_path.isEmpty(); }
    QString path() const { return m_path; }
    const LineIndex &lines() const { return m_lines; }

    // The raw bytes [from, to) of the file; fewer when it has been cut short meanwhile
    // (the next look reads it again).
    QByteArray bytes(qint64 from, qint64 to) const;
    // One line's content, without its line break.
    QByteArray line(qsizetype index) const;

    // Reads what was appended since the last look; the watcher and the poll call it.
    void refresh();
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // Lines from firstLine on are new or longer than before.
    void grew(qsizetype firstLine);
    // The file was read again from its start, or is gone: every line may have changed.
    void reloaded();
    void errorOccurred(const QString &text);

private:
    bool readFrom(qint64 offset);
    bool reload();
    void fail(const QString &text);

    QString m_path;
    LineIndex m_lines;
    QDateTime m_modified; // as of the last read
    bool m_gone = false;  // the path named no file at the last look
    QFileSystemWatcher m_watcher;
    QTimer m_poll;
    QString m_error;
};
