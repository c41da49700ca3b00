#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

// One line of the capture journal: "2027-03-04T10:00:05<TAB>kind<TAB>state<TAB>detail".
// The state is what the capture was from this line on, so that any line tells the span
// that follows it without the lines before.
struct JournalLine
{
    QDateTime when;   // the wall clock, local time, to the second
    QString kind;     // what happened: JournalLine::k... below
    QString state;    // JournalLine::s... below
    QString detail;   // who, why, which device; free text

    QByteArray format() const;
    // Null `when` when the text is no journal line.
    static JournalLine parse(QByteArrayView text);
    // Every line of a journal file's bytes that parses; a torn last line is left out.
    static QList<JournalLine> parseAll(const QByteArray &bytes);
    bool operator==(const JournalLine &) const = default;

    // Kinds.
    static inline const QString kStarted = QStringLiteral("started");   // detail: "window 1.4.0", "service 1.4.0"
    static inline const QString kStopped = QStringLiteral("stopped");
    static inline const QString kUnclean = QStringLiteral("unclean");   // detail: the last sign of life before it
    static inline const QString kDay = QStringLiteral("day");           // a new day's first line, the run goes on
    static inline const QString kAlive = QStringLiteral("alive");       // a sign of life
    static inline const QString kOpened = QStringLiteral("opened");     // detail: by whom
    static inline const QString kClosed = QStringLiteral("closed");     // detail: by whom
    static inline const QString kWaiting = QStringLiteral("waiting");   // an unattended open finds no device
    static inline const QString kPolling = QStringLiteral("polling");   // open, shown, not captured
    static inline const QString kGone = QStringLiteral("gone");         // detail: the device
    static inline const QString kBack = QStringLiteral("back");
    static inline const QString kHeld = QStringLiteral("held");         // detail: why
    static inline const QString kDropped = QStringLiteral("dropped");   // detail: bytes lost so far
    static inline const QString kWriting = QStringLiteral("writing");   // held chunks written, writing again
    static inline const QString kFallback = QStringLiteral("fallback"); // detail: why test2.txt
    static inline const QString kDayFile = QStringLiteral("dayfile");   // the day file takes chunks again
    static inline const QString kClock = QStringLiteral("clock");       // detail: "from <time>, back 3600 s"

    // States.
    static inline const QString sCaptured = QStringLiteral("captured");
    static inline const QString sClosed = QStringLiteral("closed");
    static inline const QString sPolling = QStringLiteral("polling");
    static inline const QString sGone = QStringLiteral("gone");
    static inline const QString sHeld = QStringLiteral("held");
    static inline const QString sDropped = QStringLiteral("dropped");
    static inline const QString sFallback = QStringLiteral("fallback");
    static inline const QString sStopped = QStringLiteral("stopped");
};
