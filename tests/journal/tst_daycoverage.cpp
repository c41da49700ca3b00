// A day's spans from its journal: each kind of span with its start and end, a stop without
// notice from the last sign of life, the clock set back and forward, a run across midnight,
// today up to now, a day with no journal; the summary and the printed lines.
#include "daycoverage.h"
#include "journalline.h"

#include <QTest>

namespace {
const QDate kDay(2027, 3, 4);

// "HH:MM:SS kind state detail..." a line, on kDay unless the time says "+1 " (the next day).
QList<JournalLine> journal(const QStringList &rows)
{
    QList<JournalLine> lines;
    for (const QString &row : rows) {
        QStringList parts = row.split(QLatin1Char(' '));
        QDate day = kDay;
        if (parts.constFirst() == QLatin1String("+1")) {
            day = kDay.addDays(1);
            parts.removeFirst();
        }
        const QTime time = QTime::fromString(parts.takeFirst(), QStringLiteral("HH:mm:ss"));
        JournalLine line{ QDateTime(day, time), parts.takeFirst(), parts.takeFirst(), parts.join(QLatin1Char(' ')) };
        lines.append(line);
    }
    return lines;
}

QString at(const QString &time)
{
    return QStringLiteral("2027-03-04T") + time;
}
}

class TestDayCoverage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void spans_data();
    void spans();
    void linesRoundTrip_data();
    void linesRoundTrip();
    void tornLastLineLeftOut();
    void summaryAndText();
};

void TestDayCoverage::spans_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("nextDay");
    QTest::addColumn<QString>("now"); // empty: the day is past
    QTest::addColumn<QString>("expected"); // the printed spans, without details

    const QStringList none;
    QTest::newRow("started, captured, stopped")
        << QStringList{ "08:00:00 started closed window 1.0", "08:00:01 opened captured open at start",
                        "17:00:00 stopped stopped window" }
        << none << QString()
        << "00:00:00 08:00:00 not running|08:00:00 08:00:01 closed|08:00:01 17:00:00 captured|17:00:00 24:00:00 not running";
    QTest::newRow("closed by a click and opened again")
        << QStringList{ "00:00:00 day captured", "10:00:00 closed closed a click", "10:30:00 opened captured a click" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 10:00:00 captured|10:00:00 10:30:00 closed|10:30:00 24:00:00 captured";
    QTest::newRow("device gone and back")
        << QStringList{ "00:00:00 day captured", "11:00:00 gone gone /dev/ttyUSB0", "11:20:00 back captured" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 11:00:00 captured|11:00:00 11:20:00 device gone|11:20:00 24:00:00 captured";
    QTest::newRow("held, dropped, writing again")
        << QStringList{ "00:00:00 day captured", "12:00:00 held held No space left on device",
                        "12:10:00 dropped dropped 10 bytes", "12:15:00 writing captured" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 12:00:00 captured|12:00:00 12:10:00 held|12:10:00 12:15:00 dropped|12:15:00 24:00:00 captured";
    QTest::newRow("fallback and back to the day file")
        << QStringList{ "00:00:00 day captured", "13:00:00 fallback fallback missing", "13:01:00 dayfile captured" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 13:00:00 captured|13:00:00 13:01:00 fallback|13:01:00 24:00:00 captured";
    QTest::newRow("killed: not running from the last sign of life")
        << QStringList{ "09:00:00 started closed service 1.0", "09:00:00 opened captured the service",
                        "09:01:00 alive captured", "09:02:00 alive captured",
                        "09:30:00 unclean stopped " + at("09:02:00"), "09:30:00 started closed service 1.0",
                        "09:30:01 opened captured the service" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 09:00:00 not running|09:00:00 09:02:00 captured|09:02:00 09:30:00 not running|09:30:00 09:30:01 closed|"
           "09:30:01 24:00:00 captured";
    QTest::newRow("killed at the end of the day, started the next")
        << QStringList{ "22:00:00 started captured service 1.0", "23:50:00 alive captured" }
        << QStringList{ "+1 08:00:00 unclean stopped 2027-03-04T23:50:00", "+1 08:00:00 started closed service 1.0" }
        << QString() << "00:00:00 22:00:00 not running|22:00:00 23:50:00 captured|23:50:00 24:00:00 not running";
    QTest::newRow("no next day at all: not running after the last line")
        << QStringList{ "22:00:00 started captured service 1.0", "23:50:00 alive captured" } << none << QString()
        << "00:00:00 22:00:00 not running|22:00:00 23:50:00 captured|23:50:00 24:00:00 not running";
    QTest::newRow("clock set back an hour: later spans cover the hour again")
        << QStringList{ "00:00:00 day captured", "14:00:00 alive captured",
                        "13:00:05 clock captured from " + at("14:00:05") + ", back 3600 s", "14:00:00 alive captured" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 14:00:05 captured|13:00:05 24:00:00 captured";
    QTest::newRow("clock set forward: the hour skipped is no gap")
        << QStringList{ "00:00:00 day captured", "15:00:05 clock captured from " + at("14:00:05") + ", forward 3600 s" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 14:00:05 captured|14:00:05 15:00:05 skipped|15:00:05 24:00:00 captured";
    QTest::newRow("polling is not captured")
        << QStringList{ "00:00:00 day captured", "16:00:00 polling polling the receive mode chosen",
                        "16:05:00 opened captured the receive mode chosen" }
        << QStringList{ "+1 00:00:00 day captured" } << QString()
        << "00:00:00 16:00:00 captured|16:00:00 16:05:00 polling|16:05:00 24:00:00 captured";
    QTest::newRow("today: running up to now")
        << QStringList{ "08:00:00 started closed window 1.0", "08:00:01 opened captured a click", "10:00:00 alive captured" }
        << none << at("10:00:30") << "00:00:00 08:00:00 not running|08:00:00 08:00:01 closed|08:00:01 10:00:30 captured";
    QTest::newRow("today: no sign of life for minutes")
        << QStringList{ "08:00:00 started captured window 1.0", "10:00:00 alive captured" } << none << at("10:05:00")
        << "00:00:00 08:00:00 not running|08:00:00 10:00:00 captured|10:00:00 10:05:00 not running";
    QTest::newRow("an empty journal: nothing ran")
        << QStringList{} << none << QString() << "00:00:00 24:00:00 not running";
}

void TestDayCoverage::spans()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, nextDay);
    QFETCH(QString, now);
    QFETCH(QString, expected);
    DayCoverage::Input input;
    input.day = kDay;
    input.journalExists = true;
    input.lines = journal(lines);
    input.nextDay = journal(nextDay);
    input.now = now.isEmpty() ? QDateTime(kDay.addDays(2), QTime(12, 0)) : QDateTime::fromString(now, Qt::ISODate);
    QStringList got;
    for (const DayCoverage::Span &span : DayCoverage::spans(input)) {
        const QString end = span.end.date() > kDay ? QStringLiteral("24:00:00") : span.end.time().toString(Qt::ISODate);
        got.append(span.start.time().toString(Qt::ISODate) + QLatin1Char(' ') + end + QLatin1Char(' ')
                   + DayCoverage::kindName(span.kind));
    }
    QCOMPARE(got.join(QLatin1Char('|')), expected);
}

void TestDayCoverage::linesRoundTrip_data()
{
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("read");
    QTest::newRow("plain") << QStringLiteral("open at start") << QStringLiteral("open at start");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("tabs and line breaks become blanks") << QStringLiteral("a\tb\nc\rd") << QStringLiteral("a b c d");
    QTest::newRow("not ASCII") << QStringLiteral("\u0E01\u0E02 /dev/ttyUSB0") << QStringLiteral("\u0E01\u0E02 /dev/ttyUSB0");
}

void TestDayCoverage::linesRoundTrip()
{
    QFETCH(QString, detail);
    QFETCH(QString, read);
    const JournalLine line{ QDateTime(kDay, QTime(10, 11, 12)), JournalLine::kOpened, JournalLine::sCaptured, detail };
    const QByteArray bytes = line.format();
    QVERIFY(bytes.endsWith('\n'));
    QCOMPARE(bytes.count('\n'), 1);
    const JournalLine back = JournalLine::parse(bytes);
    QCOMPARE(back.when, line.when);
    QCOMPARE(back.kind, line.kind);
    QCOMPARE(back.state, line.state);
    QCOMPARE(back.detail, read);
}

void TestDayCoverage::tornLastLineLeftOut()
{
    const QByteArray bytes = "2027-03-04T10:00:00\tstarted\tclosed\twindow 1.0\n"
                             "not a line\n"
                             "2027-03-04T10:00:01\topened\tcaptured\ta click\n"
                             "2027-03-04T10:01:01\talive\tcapt";
    const QList<JournalLine> lines = JournalLine::parseAll(bytes);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.constLast().kind, JournalLine::kOpened);
}

void TestDayCoverage::summaryAndText()
{
    DayCoverage::Input input;
    input.day = kDay;
    input.now = QDateTime(kDay.addDays(1), QTime(9, 0));
    QCOMPARE(DayCoverage::summary(DayCoverage::spans(input)), QStringLiteral("unknown"));
    input.journalExists = true;
    input.lines = journal({ "00:00:00 day captured", "10:00:00 gone gone /dev/ttyUSB0", "11:05:30 back captured" });
    input.nextDay = journal({ "+1 00:00:00 day captured" });
    const QList<DayCoverage::Span> spans = DayCoverage::spans(input);
    QCOMPARE(DayCoverage::gapSeconds(spans), 65 * 60 + 30);
    QCOMPARE(DayCoverage::summary(spans), QStringLiteral("1 h 06 min not captured"));
    QCOMPARE(DayCoverage::text(spans, kDay), QStringLiteral("00:00:00\t10:00:00\tcaptured\tday\n"
                                                            "10:00:00\t11:05:30\tdevice gone\tgone /dev/ttyUSB0\n"
                                                            "11:05:30\t24:00:00\tcaptured\tback\n"));
    input.lines = journal({ "00:00:00 day captured" });
    QCOMPARE(DayCoverage::summary(DayCoverage::spans(input)), QStringLiteral("complete"));
}

QTEST_GUILESS_MAIN(TestDayCoverage)
#include "tst_daycoverage.moc"
