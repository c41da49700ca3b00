#pragma once

#include "appendfile.h"
#include "dayclock.h"
#include "heldchunks.h"

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <optional>

// The capture writes: the day file named by the file-name box, the fallback file
// and the test write, all in one folder that stands for the root of drive C. The
// log keeps the box's text, handed over at each change, so that every chunk is
// named by what the box holds when it arrives. Files
// are only created and appended to. The file the box names stays open between
// chunks where the platform can tell it from another file, and each chunk looks
// its path up once: a path that is gone or names another file now is opened
// again, so that a deleted, renamed or replaced file is met by the next chunk as
// if every chunk opened it. Other files are opened for one append and closed at once.
// A day file that is no regular file (a named pipe, a folder) is refused as an
// unsafe name is, and no open ever waits on what the name is.
// A chunk whose write fails for another reason than a missing file is held in
// memory; while chunks are held, new ones join them in order, and the clock tick
// tries them again once a second. What was written is synced to the disk at the
// next tick.
class CaptureLog
{
public:
    // Dropped: not written and not held either, because the held chunks are at their cap.
    enum Result { Written, NotFound, Failed, Dropped };
    // What became of one received chunk (capture()).
    enum class Chunk {
        Written,    // in the day file
        ToFallback, // the day file was missing or the name unsafe: in the fallback file
        Held,       // kept in memory, written at a later tick
        Dropped,    // lost: the held chunks are at their cap
        CloseFailed // taken by the fallback file, whose close then failed; not held again
    };

    // How the held chunks ended when the program stopped.
    struct Rescue
    {
        qint64 bytes = 0; // held bytes that the day file still did not take
        QString path;     // the rescue file they went to; empty when none
        QString error;    // why they are lost, when the rescue file failed too
        // What to tell the user; empty when nothing was held.
        QString text() const;
    };

    explicit CaptureLog(const QString &folder, DayClock::Source clock = DayClock::systemClock(),
                        qint64 heldCap = HeldChunks::kDefaultCap);

    QString folder() const { return m_folder; }
    // The file-name box's text, as it is now; every call below that names a file
    // names the one this text names.
    void setFileName(const QString &fileNameText) { m_fileName = fileNameText; }
    // The file a file-name box text names, or empty when the text names no file
    // inside the folder ("/", "\", NUL, "." or "..").
    QString pathFor(const QString &fileNameText) const;

    // Day check: creates the day file when it is missing. False (errorString())
    // when it cannot be created.
    bool ensureDayFile(const QString &dayStamp);

    // A received chunk: CaptureData, and CaptureFallback when the named file is missing.
    // On anything but Written and ToFallback errorString() says why.
    Chunk capture(const QByteArray &Data);
    // Appends the chunk's bytes and CR LF to the named file; NotFound when that file
    // does not exist (the caller then uses CaptureFallback). While chunks are held
    // the chunk joins them instead (Failed, or Dropped at the cap).
    Result CaptureData(const QByteArray &Data);
    // Appends the chunk to test2.txt, creating it when missing.
    bool CaptureFallback(const QByteArray &Data);
    // Writes the held chunks, without a new one, to the named file (which must
    // exist); Written when nothing is held.
    Result writePending();
    // Appends "1234567890" CR LF five times to the named file.
    Result testWrite();

    // The clock tick: held chunks are tried again, written files synced.
    void tick();
    // The program ends: the held chunks get one more try at the day file, then go to
    // a new file in rescueFolder; everything written is synced.
    Rescue finish(const QString &rescueFolder);

    QString errorString() const { return m_errorString; }
    // The failure description for a box, with the chunks lost at the cap when there are any.
    QString failureText(const QString &description) const;
    // The tooltip of the file-name box: the path, what was written and when, what waits and why.
    // Built again only when something it says changed: the window asks every second.
    QString report() const;

    // Chunks waiting to be written after a failed capture, and their bytes (line breaks included).
    qsizetype pendingChunks() const { return m_held.records(); }
    qint64 pendingBytes() const { return m_held.bytes(); }
    // Why the last chunk went to the fallback file (missing, an unsafe name, not a
    // regular file); empty when the day file took the last one.
    QString fallbackReason() const { return m_fallbackReason; }
    // Why chunks are held; empty when none are.
    QString heldReason() const { return m_held.isEmpty() ? QString() : m_heldReason; }
    qint64 droppedChunks() const { return m_held.droppedRecords(); }
    qint64 droppedBytes() const { return m_held.droppedBytes(); }
    // How many times the capture began to fail since start: a failure after a
    // write that worked (or the first one) counts, a failure after a failure does not.
    qint64 faults() const { return m_faults; }
    // Bytes the files took since start, line breaks included.
    qint64 writtenBytes() const { return m_writtenBytes; }
    // Files written since their last sync.
    QStringList unsyncedFiles() const { return m_unsynced; }

    QString fallbackPath() const;
    // The held chunks' limit from now on, in bytes; tests reach it without 64 MiB.
    void setHeldCap(qint64 capBytes) { m_held.setCap(capBytes); }

private:
    // The file the box text names; empty, with errorString() saying why, when it names none.
    QString namedPath(const QString &fileNameText);
    // CaptureFallback, saying what became of the chunk.
    Chunk fallback(const QByteArray &Data);
    // On Missing and Failed errorString() says why.
    AppendFile::Open openAppend(AppendFile &file, const QString &path, bool createWhenMissing);
    // The kept file, open on the file the box text names, which is never created here;
    // on Missing and Failed errorString() says why, and nothing is open.
    AppendFile::Open openNamed(const QString &fileNameText);
    // Lets go of the kept file; its unsynced writes are synced by their path at the tick.
    void closeNamed();
    // After a whole write to the kept file: Written, the file let go where it cannot stay open.
    Result namedWritten();
    // After a whole write: Written, or Failed (a fault) when the close failed.
    Result closeWritten(AppendFile &file, const QString &path);
    // Writes the held bytes in order; lets go of what the file took and returns its count.
    qint64 writeHeld(AppendFile &file, bool &complete);
    // Writes the chunk and CR LF to the file as it opened, or holds what it did not take.
    Result appendRecord(AppendFile &file, AppendFile::Open opened, const QString &path, const QByteArray &Data);
    // The chunk joins the held ones; reason, when given, is why they are held now.
    Result hold(const QByteArray &Data, qint64 alreadyWritten = 0, const QString &reason = {});
    void noteWritten(const QString &path, qint64 bytes);
    void failed();
    void worked() { m_failing = false; }
    void syncAll();
    bool ensureFolder();

    QString m_folder;
    DayClock::Source m_clock;
    QString m_fileName; // the file-name box's text
    // The file the box named at the last write, kept open while the box and the path still name it.
    AppendFile m_named;
    QString m_namedText; // the box text it was opened for
    QString m_namedPath;
    QString m_errorString;
    HeldChunks m_held;
    QString m_heldReason; // why the held chunks are not written yet
    qint64 m_faults = 0;
    bool m_failing = false;
    qint64 m_writtenBytes = 0;
    // Since the last write: a monotonic clock costs no system call per chunk, the wall clock would.
    QElapsedTimer m_sinceLastWrite;
    QStringList m_unsynced;
    QString m_syncError;
    QString m_closeError; // said at the next sync
    QString m_fallbackReason; // why the last chunk went to the fallback file; empty once the day file took one

    // What the report says, short of its text: the report is built again only when this changes.
    struct ReportInputs
    {
        QString fileName;
        QString folder;
        qint64 writtenBytes = 0;
        qint64 lastWrite = -1; // the write's monotonic milliseconds; -1 before the first
        bool held = false;
        qint64 heldBytes = 0;
        QString heldReason;
        qint64 droppedChunks = 0;
        qint64 droppedBytes = 0;
        qint64 heldCap = 0; // bytes
        QString syncError;
        QString fallbackReason;
        bool operator==(const ReportInputs &) const = default;
    };
    ReportInputs reportInputs() const;
    QString buildReport() const;
    mutable std::optional<ReportInputs> m_reportInputs;
    mutable QString m_report;
};
