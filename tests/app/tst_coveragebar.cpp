// The Day files window's coverage on a real X server (Xvfb): the day's 24-hour bar in its
// colours at the spans' places, read back from the screen; the list's coverage column;
// a click on a span shows the records of its time.
#include "coveragebar.h"
#include "frmdayfiles.h"
#include "terminalbox.h"
#include "testfiles.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {
constexpr int kWaitMs = 10000; // milliseconds
const QDate kDay(2026, 5, 6);

// A past day: closed by a click 06:00-09:00, the device gone 12:00-15:00, writes dropped
// 18:00-20:00, captured else, and went on into the next day.
QByteArray journal()
{
    return "2026-05-06T00:00:00\tday\tcaptured\t\n"
           "2026-05-06T06:00:00\tclosed\tclosed\ta click\n"
           "2026-05-06T09:00:00\topened\tcaptured\ta click\n"
           "2026-05-06T12:00:00\tgone\tgone\t/dev/ttyUSB0\n"
           "2026-05-06T15:00:00\tback\tcaptured\t\n"
           "2026-05-06T18:00:00\tdropped\tdropped\t10 bytes lost since start\n"
           "2026-05-06T20:00:00\twriting\tcaptured\t\n";
}
}

class TestCoverageBar : public QObject
{
    Q_OBJECT

public:
    explicit TestCoverageBar(bool display) : m_display(display) {}

private Q_SLOTS:
    void init();
    void barInItsColours_data();
    void barInItsColours();
    void columnSaysWhatWasNotCaptured();
    void spanChosenShowsItsRecords();

private:
    bool m_display = false;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TerminalBox> m_look;
    std::unique_ptr<FrmDayFiles> m_window;
};

void TestCoverageBar::init()
{
    if (!m_display)
        QSKIP("Needs Xvfb (scripts/setup.sh installs it)");
    m_dir = std::make_unique<QTemporaryDir>();
    QByteArray records;
    for (int hour = 0; hour < 24; ++hour)
        records += QStringLiteral("%1:30 call at hour %2\r\n").arg(hour, 2, 10, QLatin1Char('0')).arg(hour).toLatin1();
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("050626.txt")), records));
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("journal"))));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("journal/050626.journal")), journal()));
    QVERIFY(writeFile(m_dir->filePath(QStringLiteral("journal/050726.journal")), "2026-05-07T00:00:00\tday\tcaptured\t\n"));
    m_look = std::make_unique<TerminalBox>();
    m_window = std::make_unique<FrmDayFiles>(m_dir->path(), *m_look);
    m_window->resize(1000, 700);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(m_window->openFile(m_dir->filePath(QStringLiteral("050626.txt"))));
}

void TestCoverageBar::barInItsColours_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<int>("kind");
    using K = DayCoverage::Kind;
    QTest::newRow("captured at 03:00") << QTime(3, 0) << int(K::Captured);
    QTest::newRow("closed at 07:30") << QTime(7, 30) << int(K::Closed);
    QTest::newRow("captured at 10:30") << QTime(10, 30) << int(K::Captured);
    QTest::newRow("device gone at 13:30") << QTime(13, 30) << int(K::DeviceGone);
    QTest::newRow("dropped at 19:00") << QTime(19, 0) << int(K::Dropped);
    QTest::newRow("captured at 22:00") << QTime(22, 0) << int(K::Captured);
}

void TestCoverageBar::barInItsColours()
{
    QFETCH(QTime, time);
    QFETCH(int, kind);
    auto *bar = m_window->findChild<CoverageBar *>(QStringLiteral("barCoverage"));
    QVERIFY(bar);
    QVERIFY(bar->isVisible());
    QCOMPARE(bar->day(), kDay);
    const QColor expected = CoverageBar::colorOf(DayCoverage::Kind(kind));
    const QPoint at(bar->xOf(time), bar->height() / 2);
    // Read back from the X server: what the screen shows, not what the widget would paint.
    QTRY_COMPARE_WITH_TIMEOUT(bar->screen()->grabWindow(bar->winId()).toImage().pixelColor(at).rgb(), expected.rgb(), kWaitMs);
    QVERIFY(bar->toolTip().contains(QStringLiteral("12:00:00 15:00:00 device gone")));
}

void TestCoverageBar::columnSaysWhatWasNotCaptured()
{
    auto *list = m_window->findChild<QTreeWidget *>(QStringLiteral("lstDays"));
    QVERIFY(list);
    QCOMPARE(list->headerItem()->text(4), QStringLiteral("Coverage"));
    // Read off the window's thread: said once it comes.
    QTRY_COMPARE_WITH_TIMEOUT(list->topLevelItem(0)->text(4), QStringLiteral("8 h 00 min not captured"), kWaitMs);
    QVERIFY(list->topLevelItem(0)->toolTip(4).contains(QStringLiteral("18:00:00 20:00:00 dropped")));
    // With TARVEL_SHOTS naming a folder (scripts/screenshots.sh), the window as the README shows it.
    if (const QString folder = qEnvironmentVariable("TARVEL_SHOTS"); !folder.isEmpty()) {
        const QString path = folder + QStringLiteral("/day-coverage.png");
        QVERIFY2(m_window->grab().save(path), qPrintable(path));
    }
}

void TestCoverageBar::spanChosenShowsItsRecords()
{
    auto *bar = m_window->findChild<CoverageBar *>(QStringLiteral("barCoverage"));
    QList<DayCoverage::Span> chosen;
    connect(bar, &CoverageBar::spanChosen, this, [&chosen](const DayCoverage::Span &span) { chosen.append(span); });
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->xOf(QTime(13, 0)), bar->height() / 2));
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen.constFirst().kind, DayCoverage::Kind::DeviceGone);
    auto *status = m_window->findChild<QLabel *>(QStringLiteral("lblStatus"));
    QCOMPARE(status->text(), QStringLiteral("12:00:00 to 15:00:00: device gone"));
}

int main(int argc, char *argv[])
{
    // A display of its own, started before the application connects to one.
    QProcess server;
    bool display = false;
    if (!QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        server.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                                               QStringLiteral("1280x1024x24") });
        while (server.waitForStarted() && !server.canReadLine() && server.waitForReadyRead(kWaitMs)) {
        }
        const QByteArray number = server.readLine().trimmed();
        if (!number.isEmpty()) {
            qputenv("DISPLAY", ":" + number);
            qputenv("QT_QPA_PLATFORM", "xcb");
            display = true;
        }
    }
    int status = 0;
    {
        QApplication app(argc, argv);
        TestCoverageBar test(display);
        status = QTest::qExec(&test, argc, argv);
    }
    server.terminate();
    server.waitForFinished(kWaitMs);
    return status;
}

#include "tst_coveragebar.moc"
