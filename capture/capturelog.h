#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The capture writes: the day file named by the file-name box, the fallback file
// and the test write, all in one folder that stands for the root of drive C. Files
// are only created and appended to, opened for one append and closed at once.
// A chunk whose write fails for another reason than a missing file is kept in
// memory and written, in order, before the next chunk that does get written.
class CaptureLog
{
public:
    enum Result { Written, NotFound, Failed };

    explicit CaptureLog(const QString &folder);

    QString folder() const { return m_folder; }
    // The file a file-name box text names, or empty when the text names no file
    // inside the folder ("/", "\", NUL, "." or "..").
    QString pathFor(const QString &fileNameText) const;

    // Day check: creates the day file when it is missing. False (errorString())
    // when it cannot be created.
    bool ensureDayFile(const QString &dayStamp);

    // Appends the chunk's bytes and CR LF to the file the box text names; NotFound
    // when that file does not exist (the caller then uses CaptureFallback).
    Result CaptureData(const QString &fileNameText, const QByteArray &Data);
    // Appends the chunk to test2.txt, creating it when missing.
    bool CaptureFallback(const QByteArray &Data);
    // Writes the held chunks, without a new one, to the file the box text names
    // (which must exist); Written when nothing is held.
    Result writePending(const QString &fileNameText);
    // Appends "1234567890" CR LF five times to the file the box text names.
    Result testWrite(const QString &fileNameText);

    QString errorString() const { return m_errorString; }
    // Chunks waiting to be written after a failed capture.
    qsizetype pendingChunks() const { return m_pending.size(); }
    // Their bytes, line breaks included.
    qsizetype pendingBytes() const;

    QString fallbackPath() const;

private:
    enum class Open { Existing, CreateWhenMissing };
    // The file the box text names when it exists; else empty, with errorString() saying why.
    QString existingFile(const QString &fileNameText);
    // Appends the held records, then Data and CR LF, as one buffer; what the file
    // did not take stays held. NotFound (only for Open::Existing) holds nothing
    // new: the caller passes the chunk on.
    Result appendRecords(const QString &path, Open how, const QByteArray &Data);
    // Appends the records as one buffer; what the file did not take becomes the held chunks.
    Result appendHeld(const QString &path, Open how, const QList<QByteArray> &records);
    // One open, write and close of the whole buffer; accepted is how many of its
    // bytes the file took, also on failure.
    Result append(const QString &path, Open how, const QByteArray &buffer, qsizetype &accepted);
    void keepUnwritten(const QList<QByteArray> &records, qsizetype accepted);
    bool ensureFolder();

    QString m_folder;
    QString m_errorString;
    // Whole records (chunk + CR LF); the first may be the tail of a record whose
    // start already reached a file.
    QList<QByteArray> m_pending;
};
