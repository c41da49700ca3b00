// The window's journal made for real (the window on a past day, its port opened and closed
// by clicks, then the window closed), and the three that read it back: `tarvel --coverage`,
// `tarvel-capture --config F --coverage` on the same store, and the Day files window's column,
// its tooltip and its bar. They tell the same spans.
#include "commandline.h"
#include "coveragebar.h"
#include "frmdayfiles.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowfixture.h"

#include "testfiles.h"

#include <QProcess>
#include <QTest>
#include <QTreeWidget>

#include <algorithm>

namespace {
using W = WindowDriver;
constexpr int kWait = 30000;        // milliseconds
constexpr int kStepSeconds = 40;    // the window's clock moved on between events, less than a jump
constexpr int kCoverageColumn = 4;  // the Day files list's "Coverage"

struct PrintedSpan
{
    QString start;
    QString end;
    QString kind;
    QString detail;
    bool operator==(const PrintedSpan &) const = default;
};

char *toString(const PrintedSpan &span)
{
    return QTest::toString(QStringList{ span.start, span.end, span.kind, span.detail }.join(QLatin1Char('|')));
}

QList<PrintedSpan> printedSpans(const QString &text)
{
    QList<PrintedSpan> spans;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        spans.append({ fields.value(0), fields.value(1), fields.value(2), fields.value(3) });
    }
    return spans;
}

QString clockText(const QDateTime &when, const QDate &day)
{
    return when.date() > day ? QStringLiteral("24:00:00") : when.time().toString(QStringLiteral("HH:mm:ss"));
}

// A program of ours run to its end: its exit status, what it printed and what it said on stderr.
struct Run
{
    int status = -1;
    QString out;
    QString error;
};

Run runProgram(const QString &program, const QStringList &arguments)
{
    QProcess process;
    // The environment's own folders, which TestEnvironment put in this process's environment.
    process.start(program, arguments);
    Run run;
    if (!process.waitForFinished(kWait))
        return run;
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.error = QString::fromUtf8(process.readAllStandardError());
    return run;
}
}

class TestCoverageReaders : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void windowJournalsClicksAndItsStop();
    void threeReadersAgree();

private:
    // The window on m_day from 10:00: started, opened by a click, a record, closed by a click,
    // the window closed; each a step of the clock after the last.
    void makeDay();
    QString folder() const { return f.env->root() + QStringLiteral("/c"); }
    QString stamp() const { return m_day.toString(QStringLiteral("MMddyy")); }
    QString journal() const { return folder() + QStringLiteral("/journal/") + stamp() + QStringLiteral(".journal"); }
    bool journaled(const QString &kind, qsizetype times = 1) const
    {
        const QList<JournalLine> lines = JournalLine::parseAll(fileBytes(journal()));
        return std::count_if(lines.cbegin(), lines.cend(), [&](const JournalLine &line) { return line.kind == kind; }) >= times;
    }
    // The spans makeDay() must leave.
    QList<PrintedSpan> expectedSpans() const;

    WindowFixture f;
    QDate m_day;
    QDateTime m_now;
    QDateTime m_started;
    QDateTime m_opened;
    QDateTime m_closed;
    QDateTime m_stopped;
};

void TestCoverageReaders::init()
{
    // A past day: every reader's spans end at its midnight, whenever it reads.
    m_day = QDate::currentDate().addDays(-3);
    m_now = QDateTime(m_day, QTime(10, 0));
    QVERIFY(f.setUp());
}

void TestCoverageReaders::cleanup()
{
    f.tearDown();
}

void TestCoverageReaders::makeDay()
{
    f.newWindow([this] { return m_now; });
    m_started = m_now;
    QTRY_VERIFY_WITH_TIMEOUT(journaled(JournalLine::kStarted), kWait);
    m_now = m_now.addSecs(kStepSeconds);
    m_opened = m_now;
    bool closed = false;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::waitFor("the open journaled", [&] { return journaled(JournalLine::kOpened); }, [&] {
            m_now = m_now.addSecs(kStepSeconds);
            QVERIFY(f.pty1->write("call one"));
        }),
        W::waitFor("the record captured", [&] { return fileBytes(f.dayFile()) == "call one\r\n"; }, [&] {
            m_closed = m_now;
            f.driver->click("cmdOnOffPort");
            closed = true;
        }),
    }, true);
    QVERIFY(closed);
    QTRY_VERIFY_WITH_TIMEOUT(journaled(JournalLine::kClosed), kWait);
    m_now = m_now.addSecs(kStepSeconds);
    m_stopped = m_now;
    f.closeWindow();
    QVERIFY(journaled(JournalLine::kStopped));
}

QList<PrintedSpan> TestCoverageReaders::expectedSpans() const
{
    const auto at = [this](const QDateTime &when) { return clockText(when, m_day); };
    return {
        { QStringLiteral("00:00:00"), at(m_started), QStringLiteral("not running"), {} },
        { at(m_started), at(m_opened), QStringLiteral("closed"), QStringLiteral("started window ") + CommandLine::version() },
        { at(m_opened), at(m_closed), QStringLiteral("captured"), QStringLiteral("opened a click") },
        { at(m_closed), at(m_stopped), QStringLiteral("closed"), QStringLiteral("closed a click") },
        { at(m_stopped), QStringLiteral("24:00:00"), QStringLiteral("not running"), {} },
    };
}

void TestCoverageReaders::windowJournalsClicksAndItsStop()
{
    makeDay();
    // The journal as the window wrote it: each line at the second its tick saw the change.
    const QList<JournalLine> lines = JournalLine::parseAll(fileBytes(journal()));
    QList<JournalLine> events;
    for (const JournalLine &line : lines) {
        if (line.kind != JournalLine::kAlive)
            events.append(line);
    }
    QVERIFY2(events.size() == 4, fileBytes(journal()).constData());
    QCOMPARE(events.at(0).kind, JournalLine::kStarted);
    QCOMPARE(events.at(0).when, m_started);
    QCOMPARE(events.at(1), (JournalLine{ m_opened, JournalLine::kOpened, JournalLine::sCaptured, QStringLiteral("a click") }));
    QCOMPARE(events.at(2), (JournalLine{ m_closed, JournalLine::kClosed, JournalLine::sClosed, QStringLiteral("a click") }));
    QCOMPARE(events.at(3), (JournalLine{ m_stopped, JournalLine::kStopped, JournalLine::sStopped, QStringLiteral("window") }));
    // Nothing of the journal is in the day file.
    QCOMPARE(fileBytes(folder() + QLatin1Char('/') + stamp() + QStringLiteral(".txt")), QByteArray("call one\r\n"));

    const Run tarvel = runProgram(QStringLiteral(TARVEL_BINARY), { QStringLiteral("--coverage"), stamp() });
    QVERIFY2(tarvel.error.isEmpty(), qPrintable(tarvel.error));
    QCOMPARE(tarvel.status, 1);
    QCOMPARE(printedSpans(tarvel.out), expectedSpans());
}

void TestCoverageReaders::threeReadersAgree()
{
    makeDay();
    const Run tarvel = runProgram(QStringLiteral(TARVEL_BINARY), { QStringLiteral("--coverage"), stamp() });
    QCOMPARE(tarvel.status, 1);
    QCOMPARE(printedSpans(tarvel.out), expectedSpans());
    // The service on the window's own store, which names the same capture folder.
    const Run service = runProgram(QStringLiteral(TARVEL_CAPTURE),
                                   { QStringLiteral("--config"), f.env->storeFile(), QStringLiteral("--coverage"), stamp() });
    QVERIFY2(service.error.isEmpty(), qPrintable(service.error));
    QCOMPARE(service.status, tarvel.status);
    QCOMPARE(service.out, tarvel.out);

    TerminalBox look;
    FrmDayFiles days(folder(), look);
    days.show();
    auto *list = days.findChild<QTreeWidget *>(QStringLiteral("lstDays"));
    QVERIFY(list);
    const QList<QTreeWidgetItem *> rows = list->findItems(stamp() + QStringLiteral(".txt"), Qt::MatchExactly, 1);
    QCOMPARE(rows.size(), 1);
    QTreeWidgetItem *row = rows.constFirst();
    QTRY_VERIFY_WITH_TIMEOUT(row->text(kCoverageColumn) != QStringLiteral("…"), kWait);
    // Not captured: everything but the 40 s between the clicks, in whole minutes rounded up.
    QCOMPARE(row->text(kCoverageColumn), QStringLiteral("24 h 00 min not captured"));
    QCOMPARE(row->toolTip(kCoverageColumn), tarvel.out.trimmed().replace(QLatin1Char('\t'), QLatin1Char(' ')));

    list->setCurrentItem(row);
    auto *bar = days.findChild<CoverageBar *>(QStringLiteral("barCoverage"));
    QVERIFY(bar);
    QTRY_COMPARE_WITH_TIMEOUT(bar->day(), m_day, kWait);
    QList<PrintedSpan> drawn;
    for (const DayCoverage::Span &span : bar->spans())
        drawn.append({ clockText(span.start, m_day), clockText(span.end, m_day), DayCoverage::kindName(span.kind), span.detail });
    QCOMPARE(drawn, printedSpans(tarvel.out));
}

QTEST_MAIN(TestCoverageReaders)
#include "tst_coveragereaders.moc"
