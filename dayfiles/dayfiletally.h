#pragma once

#include "backgroundjob.h"

#include <QObject>
#include <QString>

#include <memory>

// The records and bytes of one day file, as the Day files window counts them, on a
// thread of its own: the file is read once, then at each look only what was
// appended since; a file cut short or replaced is counted again from its start.
// A look is asked for without waiting; looks asked for while one runs make one more.
class DayFileTally : public QObject
{
    Q_OBJECT

public:
    explicit DayFileTally(QObject *parent = nullptr);
    ~DayFileTally() override;

    // Stops following the file before; this one is counted at the first look.
    void follow(const QString &path);
    QString path() const { return m_path; }
    // Asks for a look at the file; returns at once.
    void look();
    // The clock tick's look at the day file: another path (a new day, another name) is
    // followed from its start, none stops the count. While the capture wrote nothing
    // (writtenBytes as before) the file is looked at once in kIdleLookMs only, so an idle
    // line costs no wake-up of the thread a second; a file cut short by hand shows then.
    static constexpr qint64 kIdleLookMs = 10000;
    void lookAt(const QString &path, qint64 writtenBytes, qint64 monotonicMs);
    void stop();

Q_SIGNALS:
    // After a look that found the count changed: records -1, with why, when the file cannot be read.
    void counted(const QString &path, qint64 records, qint64 bytes, const QString &why);

private:
    struct Wake;

    QString m_path;
    qint64 m_writtenAtLook = -1;
    qint64 m_lookedAt = 0; // monotonic milliseconds
    std::shared_ptr<Wake> m_wake;
    BackgroundJob m_job; // after what its job uses, so it stops first
};
