#pragma once

#include "lineindex.h"

#include <QByteArray>
#include <QFile>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

// One day file opened for reading only, with the index of its lines, followed while
// it grows: a change the file-system watcher reports, or the poll when the watcher
// misses it (a network share, a replaced file), reads only the bytes appended since.
// A file that got shorter or was replaced is read again from its start. Nothing is
// ever written, and the file is held with the sharing the capture needs.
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
    bool isOpen() const { return m_file.isOpen(); }
    QString path() const { return m_path; }
    const LineIndex &lines() const { return m_lines; }

    // The raw bytes [from, to) of the file as indexed; fewer when the file has been
    // cut short meanwhile (the next check reads it again).
    QByteArray bytes(qint64 from, qint64 to);
    // One line's content, without its line break.
    QByteArray line(qsizetype index);

    // Reads what was appended since the last look; the watcher and the poll call it.
    void refresh();
    QString errorString() const { return m_error; }

Q_SIGNALS:
    // Lines from firstLine on are new or longer than before.
    void grew(qsizetype firstLine);
    // The file was read again from its start: every line may have changed.
    void reloaded();
    void errorOccurred(const QString &text);

private:
    bool readFrom(qint64 offset, qint64 size);
    bool reload();
    void fail(const QString &text);

    QString m_path;
    QFile m_file;
    LineIndex m_lines;
    QFileSystemWatcher m_watcher;
    QTimer m_poll;
    QString m_error;
};
