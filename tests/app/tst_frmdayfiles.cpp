// The past days through the real window: Ctrl+Shift+F opens the day files, newest
// first with their records; a Thai name or a number is found across days and each
// result opens its day at its line; a day file the capture appends to while it is
// shown shows the new records; lines are copied; nothing is ever written. Pipes and
// links to nothing among the days, and ten years of them, never freeze the window.
#include "codepage.h"
#include "dayfileview.h"
#include "frmdayfiles.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowfixture.h"

#include "eventloopgap.h"
#include "testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using W = WindowDriver;
// The event loop's longest gap while a freeze test runs, in milliseconds: generous,
// a frozen window shows seconds or never comes back.
constexpr qint64 kFreezeMs = 1000;
constexpr int kWait = 30000; // milliseconds

enum class Hostile { Pipe, LinkToPipe, LinkToNothing };

// The records column of the day list's row for that file; empty when it has none.
QString rowText(const QTreeWidget *list, const char *name)
{
    const QList<QTreeWidgetItem *> rows = list->findItems(QString::fromLatin1(name), Qt::MatchExactly, 1);
    return rows.isEmpty() ? QString() : rows.front()->text(3);
}

// Turns a UTF-16 literal into the code page's bytes, the form in which Thai text stands in a day
// file and comes in on the port. growingDayShowsNewRecords goes the other way with toUnicode to
// compare such bytes with the line shown.
QByteArray thai(const char16_t *text)
{
    return CodePage::fromUnicode(QString::fromUtf16(text));
}

// Day files of three days and the fallback file, as the capture writes them: each
// record, then the capture's CR LF.
struct Days
{
    QByteArray dec24 = "12/24 10:01 201 0812345678 " + thai(u"สมชาย ใจดี") + "\r\n\r\n" +
                       "12/24 10:05 202 021234567 Malee\r\n\r\n";
    QByteArray dec25 = QByteArray("12/25 16:20:05 203 0812345678 Anan\r\n\r\n") + "12/25 16:30 210 " + thai(u"มาลี") +
                       "\r\n\r\n" + "12/25 17:00 204 " + thai(u"สมชาย ใจดี") + " 0899999999\r\n\r\n";
    // The fixed clock set in init makes this today's file, the one shown on opening and the one
    // growingDayShowsNewRecords appends to.
    QByteArray dec26 = "12/26 08:00 201 Somsak\r\n\r\n";
    // One line with neither date nor time, so a result from it has an empty time column.
    QByteArray fallback = "lost 0812345678\r\n";
};

// Stands in for the desktop's file manager.
class FolderOpener : public QObject
{
    Q_OBJECT
public:
    // Every URL received, in order, so a test can check both the address and that it came once.
    QList<QUrl> opened;
public Q_SLOTS:
    // QDesktopServices finds this by the name "open", so it has to stay a slot that takes a single
    // QUrl.
    void open(const QUrl &url) { opened.append(url); }
};
}

class TestFrmDayFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void shortcutOpensTheDays();
    void shortcutFromAnOpenBox();
    void findsAcrossDays_data();
    void findsAcrossDays();
    void textOutsideTheCodePageIsRefused();
    void cancelStopsTheSearch();
    void growingDayShowsNewRecords();
    void copiesLines();
    void opensTheCaptureFolder();
    void hostileDayFilesNeverFreeze_data();
    void hostileDayFilesNeverFreeze();
    void tenYearsOpenWithoutFreezing();
    void truncatedDayShowsItsSize();
    void closesFromTheKeyboard_data();
    void closesFromTheKeyboard();
    void findBoxTakesTheRoom();

private:
    FrmDayFiles *openDays();
    // The folder the window captures into; growingDayShowsNewRecords relies on it when it compares
    // today's path here with the fixture's dayFile().
    QString folder() const { return f.env->root() + QStringLiteral("/c"); }
    QString path(const char *name) const { return folder() + QLatin1Char('/') + QString::fromLatin1(name); }
    // Finds a control of the days window by type and object name. It gives null while that window
    // is not open, and callers use the result unchecked, so m_days has to be set first, by
    // openDays or by the shortcut tests.
    template<typename T>
    T *child(const char *name) const
    {
        return m_days ? m_days->findChild<T *>(QString::fromLatin1(name)) : nullptr;
    }

    WindowFixture f;
    Days m_content;
    // A QPointer turns null when the window is deleted. That is how cleanup and the closing check
    // in shortcutOpensTheDays see that it is really gone, not just hidden.
    QPointer<FrmDayFiles> m_days;
};

// Writes the files before the window is made, so the days are there from its start. The fixed
// clock keeps 122626.txt today's file whatever the real date is.
void TestFrmDayFiles::init()
{
    QVERIFY(f.setUp());
    QVERIFY(QDir().mkpath(folder()));
    QVERIFY(writeFile(path("122426.txt"), m_content.dec24));
    QVERIFY(writeFile(path("122526.txt"), m_content.dec25));
    QVERIFY(writeFile(path("122626.txt"), m_content.dec26));
    QVERIFY(writeFile(path("test2.txt"), m_content.fallback));
    f.newWindow([] { return QDateTime(QDate(2026, 12, 26), QTime(14, 0, 0)); });
}

// After the main window is torn down the days window must be gone too; one that outlived it would
// still be held by m_days and fail here.
void TestFrmDayFiles::cleanup()
{
    f.tearDown();
    QVERIFY(!m_days);
}

// Calls the slot directly, so tests that are not about the shortcut do not depend on focus or
// activation. It gives null if no window was made, hence the QVERIFY around its callers.
FrmDayFiles *TestFrmDayFiles::openDays()
{
    f.window->showDayFiles();
    m_days = f.window->findChild<FrmDayFiles *>(QStringLiteral("frmDayFiles"));
    return m_days;
}

void TestFrmDayFiles::shortcutOpensTheDays()
{
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // From channel 1's box, its port closed.
    TerminalBox *box = f.channel(1).box();
    box->setFocus();
    QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    m_days = f.window->findChild<FrmDayFiles *>(QStringLiteral("frmDayFiles"));
    QVERIFY(m_days);
    QVERIFY(m_days->isVisible());
    // Once: the slot raises the open window instead of making another.
    f.window->showDayFiles();
    QCOMPARE(f.window->findChildren<FrmDayFiles *>().size(), 1);

    auto *list = child<QTreeWidget>("lstDays");
    // Three dated days and the fallback file.
    QCOMPARE(list->topLevelItemCount(), 4);
    QStringList names;
    for (int row = 0; row < 4; ++row)
        names.append(list->topLevelItem(row)->text(1));
    // Dated files go from newest to oldest, and test2.txt, which has no date in its name, comes
    // after them.
    QCOMPARE(names, (QStringList{ QStringLiteral("122626.txt"), QStringLiteral("122526.txt"),
                                  QStringLiteral("122426.txt"), QStringLiteral("test2.txt") }));
    // Records counted off the window's thread.
    QTRY_COMPARE(list->topLevelItem(1)->text(3), QStringLiteral("3"));
    QTRY_COMPARE(list->topLevelItem(2)->text(3), QStringLiteral("2"));
    QTRY_COMPARE(list->topLevelItem(3)->text(3), QStringLiteral("1"));
    // Today's file is shown, in channel 1's face and colours.
    auto *view = child<DayFileView>("dayView");
    // The newest file is open without anything having been selected.
    QCOMPARE(view->reader()->path(), path("122626.txt"));
    QCOMPARE(view->font(), box->font());
    QCOMPARE(view->textColor(), box->textColor());
    QCOMPARE(view->baseColor(), box->baseColor());
    // The text is decoded and comes without the CR LF that ends the record in the file.
    QCOMPARE(view->lineText(0), QStringLiteral("12/26 08:00 201 Somsak"));

    // A new day's file is listed when it appears, counted, newest first.
    QVERIFY(writeFile(path("122726.txt"), "12/27 00:01 201 first\r\n\r\n"));
    // The list notices the file some time after it is written, so this polls while events are
    // handled instead of checking once.
    QTRY_COMPARE(list->topLevelItemCount(), 5);
    QCOMPARE(list->topLevelItem(0)->text(1), QStringLiteral("122726.txt"));
    QTRY_COMPARE(list->topLevelItem(0)->text(3), QStringLiteral("1"));
    // 122526.txt moved from row 1 to row 2 when the new day went in above it, and it keeps its
    // count of 3.
    QCOMPARE(list->topLevelItem(2)->text(3), QStringLiteral("3"));
    // The new file is listed, but the day being read stays open; a reader must not lose their
    // place at midnight.
    QCOMPARE(view->reader()->path(), path("122626.txt"));
    m_days->close();
    // Closing must also delete the window. The deletion may come with a later event, so the
    // pointer is polled until it is null.
    QTRY_VERIFY(!m_days);
}

// The port is open here, so the box sends what is typed. The shortcut has to be taken before the
// box turns it into a control byte.
void TestFrmDayFiles::shortcutFromAnOpenBox()
{
    // With the port open every other Ctrl+letter goes out of it; this one opens the days.
    TerminalBox *box = f.channel(1).box();
    // A window's shortcut needs the window active; a slow build activates it late.
    f.window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] {
        box->setFocus();
        QTest::keyClick(box, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        m_days = f.window->findChild<FrmDayFiles *>(QStringLiteral("frmDayFiles"));
        QVERIFY(m_days);
        QVERIFY(m_days->isVisible());
        // A letter typed after it is the first byte the port sends: no Ctrl+F before it.
        box->setFocus();
        QTest::keyClick(box, Qt::Key_Q);
        // Reads the oldest byte waiting. Had the shortcut leaked through, this would be 0x06, the
        // ASCII code of Ctrl+F, instead of q.
        QCOMPARE(f.pty1->read(1), QByteArray("q"));
    }) });
}

void TestFrmDayFiles::findsAcrossDays_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("allDays");
    QTest::addColumn<QStringList>("files"); // of each result, in order
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QList<qsizetype>>("lines"); // each result's line in its day
    QTest::addColumn<QString>("status");
    QTest::newRow("Thai name") << QStringLiteral("สมชาย ใจดี") << true
                               << QStringList{ QStringLiteral("122526.txt"), QStringLiteral("122426.txt") }
                               << QStringList{ QStringLiteral("17:00"), QStringLiteral("10:01") }
                               << QList<qsizetype>{ 2, 0 } << QStringLiteral("2 lines found");
    QTest::newRow("number") << QStringLiteral("0812345678") << true
                            << QStringList{ QStringLiteral("122526.txt"), QStringLiteral("122426.txt"),
                                            QStringLiteral("test2.txt") }
                            << QStringList{ QStringLiteral("16:20:05"), QStringLiteral("10:01"), QString() }
                            << QList<qsizetype>{ 0, 0, 0 } << QStringLiteral("3 lines found");
    QTest::newRow("Thai, one word of a name") << QStringLiteral("มาลี") << true
                                               << QStringList{ QStringLiteral("122526.txt") }
                                               << QStringList{ QStringLiteral("16:30") } << QList<qsizetype>{ 1 }
                                               << QStringLiteral("1 line found");
    QTest::newRow("Latin, either case") << QStringLiteral("malee") << true
                                        << QStringList{ QStringLiteral("122426.txt") }
                                        << QStringList{ QStringLiteral("10:05") } << QList<qsizetype>{ 1 }
                                        << QStringLiteral("1 line found");
    QTest::newRow("the day shown only") << QStringLiteral("somsak") << false
                                        << QStringList{ QStringLiteral("122626.txt") }
                                        << QStringList{ QStringLiteral("08:00") } << QList<qsizetype>{ 0 }
                                        << QStringLiteral("1 line found");
    QTest::newRow("nowhere") << QStringLiteral("0000000") << true << QStringList{} << QStringList{}
                             << QList<qsizetype>{} << QStringLiteral("Not found");
}

void TestFrmDayFiles::findsAcrossDays()
{
    QFETCH(QString, query);
    QFETCH(bool, allDays);
    QFETCH(QStringList, files);
    QFETCH(QStringList, times);
    QFETCH(QList<qsizetype>, lines);
    QFETCH(QString, status);
    const auto before = fileStamps(folder());
    QVERIFY(openDays());
    child<QCheckBox>("chkAllDays")->setChecked(allDays);
    child<QLineEdit>("txtFind")->setText(query);
    QSignalSpy finished(&m_days->search(), &DaySearch::finished);
    child<QPushButton>("cmdFind")->click();
    QVERIFY(finished.wait());
    auto *results = child<QTreeWidget>("lstResults");
    QCOMPARE(results->topLevelItemCount(), files.size());
    auto *view = child<DayFileView>("dayView");
    for (int row = 0; row < files.size(); ++row) {
        QTreeWidgetItem *item = results->topLevelItem(row);
        QCOMPARE(item->text(1), times.at(row));
        QVERIFY2(item->text(2).contains(query, Qt::CaseInsensitive), qPrintable(item->text(2)));
        // The result opens its day at its line.
        results->setCurrentItem(item);
        QCOMPARE(QFileInfo(view->reader()->path()).fileName(), files.at(row));
        QCOMPARE(view->currentLine(), lines.at(row));
        QVERIFY(view->lineText(view->currentLine()).contains(query, Qt::CaseInsensitive));
        QVERIFY(view->currentLine() >= view->firstVisibleLine());
        QVERIFY(view->currentLine() < view->firstVisibleLine() + view->visibleLines());
        QCOMPARE(child<QTreeWidget>("lstDays")->currentItem()->text(1), files.at(row));
    }
    QCOMPARE(child<QProgressBar>("prgFind")->value(), child<QProgressBar>("prgFind")->maximum());
    QVERIFY(!child<QPushButton>("cmdCancel")->isEnabled());
    QCOMPARE(child<QLabel>("lblStatus")->text(), status);
    // Read, searched and shown: not a byte or a time stamp changed.
    QCOMPARE(fileStamps(folder()), before);
}

// The days are stored in the code page, so text it has no bytes for could not match. The search is
// refused at the click and the status tells why.
void TestFrmDayFiles::textOutsideTheCodePageIsRefused()
{
    QVERIFY(openDays());
    child<QLineEdit>("txtFind")->setText(QStringLiteral("東京"));
    child<QPushButton>("cmdFind")->click();
    QVERIFY(!m_days->search().isRunning());
    QVERIFY(child<QLabel>("lblStatus")->text().contains(QStringLiteral("cannot hold")));
}

void TestFrmDayFiles::cancelStopsTheSearch()
{
    QVERIFY(openDays());
    child<QLineEdit>("txtFind")->setText(QStringLiteral("0812345678"));
    child<QPushButton>("cmdFind")->click();
    // There is no event loop between these clicks, so Cancel must be enabled by the click on Find
    // itself, and must have stopped the search by the time its own click returns.
    QVERIFY(child<QPushButton>("cmdCancel")->isEnabled());
    child<QPushButton>("cmdCancel")->click();
    QVERIFY(!m_days->search().isRunning());
    QVERIFY(!child<QPushButton>("cmdCancel")->isEnabled());
    QVERIFY2(child<QLabel>("lblStatus")->text().startsWith(QStringLiteral("Cancelled")),
             qPrintable(child<QLabel>("lblStatus")->text()));
    // A search after it runs to its end.
    QSignalSpy finished(&m_days->search(), &DaySearch::finished);
    child<QPushButton>("cmdFind")->click();
    QVERIFY(finished.wait());
    // The same three results as in the "number" row above; results left from the cancelled search
    // would change the count.
    QCOMPARE(child<QTreeWidget>("lstResults")->topLevelItemCount(), 3);
}

void TestFrmDayFiles::growingDayShowsNewRecords()
{
    const auto before = fileStamps(folder());
    // Sent without a line ending; the file must then hold it followed by the CR LF the capture
    // adds.
    const QByteArray record = "12/26 14:05 207 0812345678 " + thai(u"สมชาย ใจดี");
    // Set in the first step and read by the later ones through the reference capture, so the order
    // of the steps matters.
    DayFileView *view = nullptr;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            QVERIFY(openDays());
            view = child<DayFileView>("dayView");
            // Today's: the file the capture writes.
            QCOMPARE(view->reader()->path(), f.dayFile());
            QVERIFY(view->followsEnd());
        }),
        // The capture appends what channel 1 receives, while the day is shown.
        W::act([&] { QVERIFY(f.pty1->write(record)); }),
        W::waitFor("record shown", [&] { return view->reader()->lines().records() == 2; }, [&] {
            QCOMPARE(view->lineText(1), CodePage::toUnicode(record));
            // The view followed: the new record is in sight.
            QVERIFY(view->followsEnd());
            QVERIFY(view->firstVisibleLine() <= 1);
            // The count in the day list goes from 1 to 2 along with the view.
            QCOMPARE(child<QTreeWidget>("lstDays")->topLevelItem(0)->text(3), QStringLiteral("2"));
        }),
    });
    QCOMPARE(fileBytes(path("122626.txt")), m_content.dec26 + record + "\r\n");
    // The other days were left alone.
    auto after = fileStamps(folder());
    // Today's file had to change, so it is taken out of both sets before the rest are compared.
    after.remove(QStringLiteral("122626.txt"));
    auto untouched = before;
    untouched.remove(QStringLiteral("122626.txt"));
    QCOMPARE(after, untouched);
}

void TestFrmDayFiles::copiesLines()
{
    QVERIFY(openDays());
    auto *list = child<QTreeWidget>("lstDays");
    list->setCurrentItem(list->topLevelItem(1)); // 122526.txt
    auto *view = child<DayFileView>("dayView");
    QCOMPARE(view->reader()->path(), path("122526.txt"));
    view->showLine(1);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    child<QPushButton>("cmdCopy")->click();
    // The clipboard gets Unicode text with a line feed after each record and without the empty
    // lines between records.
    QCOMPARE(QApplication::clipboard()->text(),
             QStringLiteral("12/25 16:30 210 มาลี\n12/25 17:00 204 สมชาย ใจดี 0899999999\n"));

    child<QLineEdit>("txtFind")->setText(QStringLiteral("0812345678"));
    QSignalSpy finished(&m_days->search(), &DaySearch::finished);
    // Return in the search field starts the search just as the Find button does.
    QTest::keyClick(child<QLineEdit>("txtFind"), Qt::Key_Return);
    QVERIFY(finished.wait());
    auto *results = child<QTreeWidget>("lstResults");
    results->selectAll();
    results->setFocus();
    QTest::keyClick(results, Qt::Key_C, Qt::ControlModifier);
    // A line feed at the end would give an empty last part, which is dropped so that three results
    // count as three.
    const QStringList copied = QApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 3);
    // Columns are separated by tabs. The text before the first tab is left open; the time and the
    // record are fixed.
    QVERIFY(copied.front().endsWith(QStringLiteral("\t16:20:05\t12/25 16:20:05 203 0812345678 Anan")));
    QVERIFY(copied.back().endsWith(QStringLiteral("\tlost 0812345678")));
}

void TestFrmDayFiles::opensTheCaptureFolder()
{
    FolderOpener opener;
    // Sends file URLs to the opener, so no real file manager starts during the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");
    QVERIFY(openDays());
    child<QPushButton>("cmdOpenFolder")->click();
    // The opener is a local object, so the handler is removed while it still exists.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(opener.opened, QList<QUrl>{ QUrl::fromLocalFile(folder()) });
}

void TestFrmDayFiles::hostileDayFilesNeverFreeze_data()
{
    QTest::addColumn<Hostile>("hostile");
    QTest::addColumn<QString>("name"); // the newest is shown at once, an older one counted
    QTest::addColumn<QString>("why");
    const QString notAFile = QStringLiteral("Not a regular file");
    QTest::newRow("named pipe, the newest day") << Hostile::Pipe << QStringLiteral("122726.txt") << notAFile;
    QTest::newRow("named pipe, an older day") << Hostile::Pipe << QStringLiteral("122326.txt") << notAFile;
    QTest::newRow("link to a named pipe, the newest day")
        << Hostile::LinkToPipe << QStringLiteral("122726.txt") << notAFile;
    QTest::newRow("link to a named pipe, an older day")
        << Hostile::LinkToPipe << QStringLiteral("122326.txt") << notAFile;
    QTest::newRow("link to nothing") << Hostile::LinkToNothing << QStringLiteral("122326.txt")
                                     << QStringLiteral("A link to nothing");
}

void TestFrmDayFiles::hostileDayFilesNeverFreeze()
{
    QFETCH(Hostile, hostile);
    QFETCH(QString, name);
    QFETCH(QString, why);
    const QString entry = folder() + QLatin1Char('/') + name;
    const QString pipe = f.env->root() + QStringLiteral("/pipe");
    switch (hostile) {
    case Hostile::Pipe:
        QCOMPARE(::mkfifo(QFile::encodeName(entry).constData(), 0644), 0);
        break;
    case Hostile::LinkToPipe:
        QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0644), 0);
        QVERIFY(QFile::link(pipe, entry));
        break;
    case Hostile::LinkToNothing:
        QVERIFY(QFile::link(pipe, entry));
        break;
    }
    const QByteArray record = "12/26 14:05 207 0812345678";
    QTreeWidget *list = nullptr;
    EventLoopGap gap;
    // Opened, refreshed and closed while the capture goes on.
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            QVERIFY(openDays());
            list = child<QTreeWidget>("lstDays");
            child<QPushButton>("cmdRefresh")->click();
            QVERIFY(f.pty1->write(record));
        }),
        W::waitFor("record captured", [&] { return fileBytes(path("122626.txt")).contains(record); }),
        W::waitFor("days counted", [&] { return rowText(list, "122526.txt") == QStringLiteral("3"); }, [&] {
            // Listed, marked, with why.
            const QList<QTreeWidgetItem *> rows = list->findItems(name, Qt::MatchExactly, 1);
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.front()->text(3), QStringLiteral("unreadable"));
            QVERIFY2(rows.front()->toolTip(3).contains(why), qPrintable(rows.front()->toolTip(3)));
            child<QPushButton>("cmdRefresh")->click();
            m_days->close();
        }),
        W::waitFor("window closed", [&] { return !m_days; }),
    });
    QVERIFY2(gap.largestMs() < kFreezeMs, qPrintable(QStringLiteral("%1 ms").arg(gap.largestMs())));
    QVERIFY(fileBytes(path("122626.txt")).endsWith(record + "\r\n"));
}

void TestFrmDayFiles::tenYearsOpenWithoutFreezing()
{
    constexpr int kDays = 3653; // ten years
    const QDate newest(2026, 12, 23);
    for (int back = 0; back < kDays; ++back) {
        const QDate day = newest.addDays(-back);
        QVERIFY(writeFile(path(qPrintable(day.toString(QStringLiteral("MMddyy")) + QStringLiteral(".txt"))),
                          "01/01 10:00 201 a\r\n\r\n"));
    }
    const QByteArray record = "12/26 14:05 207 0812345678";
    QTreeWidget *list = nullptr;
    EventLoopGap gap;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            QVERIFY(openDays());
            list = child<QTreeWidget>("lstDays");
            QVERIFY(f.pty1->write(record));
        }),
        // Every day counted, the oldest last, while the capture went on.
        W::waitFor("every day counted", [&] {
            return list->topLevelItemCount() == kDays + 4 && list->topLevelItem(kDays + 2)->text(3) == QStringLiteral("1");
        }),
        W::waitFor("record captured", [&] { return fileBytes(path("122626.txt")).contains(record); },
                   [&] { m_days->close(); }),
        W::waitFor("window closed", [&] { return !m_days; }),
    });
    QVERIFY2(gap.largestMs() < kFreezeMs, qPrintable(QStringLiteral("%1 ms").arg(gap.largestMs())));
}

void TestFrmDayFiles::truncatedDayShowsItsSize()
{
    QVERIFY(openDays());
    auto *list = child<QTreeWidget>("lstDays");
    QTRY_COMPARE(list->topLevelItem(1)->text(3), QStringLiteral("3"));
    QTRY_COMPARE(list->topLevelItem(2)->text(3), QStringLiteral("2"));
    // The day shown (the newest) and one that is not, cut short.
    QVERIFY(writeFile(path("122626.txt"), ""));
    QVERIFY(writeFile(path("122526.txt"), m_content.dec25.left(m_content.dec25.indexOf("\r\n\r\n") + 4)));
    QTRY_COMPARE(list->topLevelItem(0)->text(3), QStringLiteral("0"));
    QCOMPARE(list->topLevelItem(0)->text(2), QLocale().formattedDataSize(0, 1, QLocale::DataSizeTraditionalFormat));
    QTRY_COMPARE(list->topLevelItem(1)->text(3), QStringLiteral("1"));
    QCOMPARE(child<QLabel>("lblFile")->text().right(9), QStringLiteral("0 records"));
    // A day made unreadable is marked, with why.
    QVERIFY(QFile::remove(path("122426.txt")));
    QVERIFY(QFile::link(f.env->root() + QStringLiteral("/nothing"), path("122426.txt")));
    child<QPushButton>("cmdRefresh")->click();
    QTRY_COMPARE(list->topLevelItem(2)->text(3), QStringLiteral("unreadable"));
}

void TestFrmDayFiles::closesFromTheKeyboard_data()
{
    QTest::addColumn<QKeyCombination>("keys");
    QTest::newRow("Escape") << QKeyCombination(Qt::Key_Escape);
    QTest::newRow("Ctrl+W") << QKeyCombination(Qt::ControlModifier, Qt::Key_W);
}

void TestFrmDayFiles::closesFromTheKeyboard()
{
    QFETCH(QKeyCombination, keys);
    QVERIFY(openDays());
    QVERIFY(QTest::qWaitForWindowActive(m_days));
    // From the find box, where the window opens, and from the day list.
    QTest::keyClick(child<QLineEdit>("txtFind"), keys.key(), keys.keyboardModifiers());
    QTRY_VERIFY(!m_days);
    QVERIFY(openDays());
    QVERIFY(QTest::qWaitForWindowActive(m_days));
    child<QTreeWidget>("lstDays")->setFocus();
    QTest::keyClick(child<QTreeWidget>("lstDays"), keys.key(), keys.keyboardModifiers());
    QTRY_VERIFY(!m_days);
}

void TestFrmDayFiles::findBoxTakesTheRoom()
{
    QVERIFY(openDays());
    auto *box = child<QLineEdit>("txtFind");
    auto *bar = child<QProgressBar>("prgFind");
    const int hint = box->fontMetrics().horizontalAdvance(box->placeholderText());
    // As it opens, and as narrow as it goes.
    for (const int width : { m_days->width(), 200 }) {
        m_days->resize(width, m_days->height());
        QVERIFY(QTest::qWaitForWindowExposed(m_days));
        QCoreApplication::processEvents();
        QVERIFY2(box->width() > hint, qPrintable(QStringLiteral("%1 <= %2").arg(box->width()).arg(hint)));
        QVERIFY2(box->width() > 2 * bar->width(), qPrintable(QStringLiteral("%1, %2").arg(box->width()).arg(bar->width())));
    }
}

// Makes a main() that runs the private slots, with init and cleanup around each test. The moc
// output is included below because this .cpp declares classes with Q_OBJECT.
QTEST_MAIN(TestFrmDayFiles)
#include "tst_frmdayfiles.moc"
