// What channel 1 receives in event-driven mode lands in the day file, byte for byte,
// and only that; the settings buttons open their dialogs.
#include "frmproperties.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "testenvironment.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using W = WindowDriver;

// Each test opens a window on a fresh fixture, writes bytes into the pseudo-terminal behind a port
// and compares the files in the capture folder. Qt Test calls init() and cleanup() around every
// test function and data row, so no window carries over. Work that needs an open port is passed as
// steps to clickAndRun(): act() does something, waitFor() holds the later steps back until its
// condition is true.
class TestCapture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void chunksGoToTheDayFile_data();
    void chunksGoToTheDayFile();
    void missingDayFileUsesFallback();
    void deletedDayFileComesBack();
    void pollingAndChannel2WriteNothing();
    void dayChangeStartsNewFile();
    void fullDiskLosesNothing();
    void heldChunksGoOutAtTheNextTick();
    void unsafeFileNameWritesNothingOutside();
    void typedNameNamesTheNextChunk();
    void settingsButtonsOpenOneDialogEach();
    void dialogSavesAndRestartReadsBack();

private:
    frmTarvel &newWindow();
    QByteArray fileContent(const QString &name) const;
    // Asks the open window, so it can't be used between closeWindow() and the next newWindow().
    QString folder() const { return f.window->captureLog().folder(); }

    // The window's clock reads this. Declared before the fixture, it is destroyed after it.
    QDateTime m_now;
    WindowFixture f;
};

void TestCapture::init()
{
    // The day file is named month, day, year: this date gives 122226.txt. A fixed time keeps the
    // expected names independent of the day the tests run.
    m_now = QDateTime(QDate(2026, 12, 22), QTime(14, 0, 0));
    QVERIFY(f.setUp());
}

void TestCapture::cleanup()
{
    f.tearDown();
}

frmTarvel &TestCapture::newWindow()
{
    // The lambda reads m_now at each call, so a test moves the window's time just by assigning to
    // it.
    return f.newWindow([this] { return m_now; });
}

QByteArray TestCapture::fileContent(const QString &name) const
{
    // This f hides the fixture inside the method; folder() still reaches the fixture, being a
    // method of its own.
    QFile f(folder() + QLatin1Char('/') + name);
    // The marker keeps a missing file apart from an empty one, so comparing with QByteArray() also
    // proves that the file exists.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void TestCapture::chunksGoToTheDayFile_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("file");
    // Every chunk gets its own CR LF: "AB" then "C" make "AB\r\nC\r\n".
    QTest::newRow("two chunks") << QList<QByteArray> { "AB", "C" } << QByteArray("AB\r\nC\r\n");
    // Breaks inside a chunk are neither changed nor counted as its ending, so CR LF is still added
    // after the last "\n\r".
    QTest::newRow("own line breaks kept") << QList<QByteArray> { "x\r\ny\n\r" } << QByteArray("x\r\ny\n\r\r\n");
    // Built byte by byte, as the zero byte would end a string literal early.
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    QTest::newRow("bytes 0 to 255") << QList<QByteArray> { all } << all + "\r\n";
}

void TestCapture::chunksGoToTheDayFile()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, file);
    newWindow();
    QCOMPARE(f.fileNameBox()->text(), QStringLiteral("122226"));
    QByteArray expected;
    QList<W::Step> steps;
    for (const QByteArray &chunk : chunks) {
        // One chunk at a time: wait until the file has it before sending the next.
        expected += chunk + "\r\n";
        steps.append(W::act([this, chunk] { QVERIFY(f.pty1->write(chunk)); }));
        // expected is captured by value: the loop goes on adding to it before any step runs. The
        // first step must wait for "AB\r\n"; by reference it would wait for the second chunk,
        // which is not sent until it is done.
        steps.append(W::waitFor("chunk captured", [this, expected] { return fileContent(QStringLiteral("122226.txt")) == expected; }));
    }
    f.driver->clickAndRun("cmdOnOffPort", steps);
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), file);
    // test2.txt is where chunks go when the day file can't be used, so its absence shows that none
    // was diverted.
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/test2.txt")));
}

void TestCapture::missingDayFileUsesFallback()
{
    frmTarvel &w = newWindow();
    QLabel *status = f.driver->find<QLabel>("lblStatus");
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            // Removed only once the port is open, right before the write, so that the chunk finds
            // no day file.
            QVERIFY(QFile::remove(folder() + QStringLiteral("/122226.txt")));
            // A text the program doesn't use, so any write to the status line would show.
            status->setText(QStringLiteral("before"));
            QVERIFY(f.pty1->write("lost?"));
        }),
        W::waitFor("fallback written", [&] { return fileContent(QStringLiteral("test2.txt")) == "lost?\r\n"; }, [&] {
            // Shown all the same; the status line is not written by that notification.
            QVERIFY(f.driver->find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("lost?")));
            QCOMPARE(status->text(), QStringLiteral("before"));
            QCOMPARE(w.linkState().EventText, QStringLiteral(" Receive "));
        }),
        W::waitFor("status reset at the next tick", [&] { return status->text() == QStringLiteral("Status Com : "); }),
    });
    // Falling back is silent: no message box is raised for it.
    QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
}

void TestCapture::deletedDayFileComesBack()
{
    frmTarvel &w = newWindow();
    const QString dayFile = folder() + QStringLiteral("/122226.txt");
    QVERIFY(QFile::remove(dayFile));
    // The real clock timer re-creates it within a second.
    m_now = m_now.addSecs(1);
    // The waiting macro keeps the event loop running, which the window's timer needs in order to
    // fire.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dayFile), 2500);
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray());
    Q_UNUSED(w);
}

void TestCapture::pollingAndChannel2WriteNothing()
{
    newWindow();
    f.driver->find<QRadioButton>("optModeRXTX(1)")->click();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("polled")); }),
        W::waitFor("polled", [&] { return f.driver->find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("polled")); }, [&] {
            // Nested in channel 1's step, so channel 2 receives while channel 1 is still open and
            // polling.
            f.driver->clickAndRun("cmdOnOffPort2", {
                W::act([&] { QVERIFY(f.pty2->write("printer")); }),
                W::waitFor("printer shown", [&] { return f.driver->find<TerminalBox>("txtRXTX2")->text().endsWith(QStringLiteral("printer")); }),
            });
        }),
    });
    // The day file exists but is empty: neither channel's data was captured.
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray());
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/test2.txt")));
}

void TestCapture::dayChangeStartsNewFile()
{
    // One second before midnight, so a single added second changes day, month and year together.
    m_now = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    frmTarvel &w = newWindow();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("old year")); }),
        W::waitFor("old day's file", [&] { return fileContent(QStringLiteral("123126.txt")) == "old year\r\n"; }, [&] {
            m_now = m_now.addSecs(1);
            // Ticks by hand, so the new name is in place before the next chunk is written.
            w.clockTick();
            QCOMPARE(f.fileNameBox()->text(), QStringLiteral("010127"));
            QCOMPARE(f.driver->find<QLabel>("Label2")->text(), QStringLiteral("010127/00:00:00"));
            QVERIFY(f.pty1->write("new year"));
        }),
        W::waitFor("new day's file", [&] { return fileContent(QStringLiteral("010127.txt")) == "new year\r\n"; }),
    });
    // The old day's file is checked again at the end: the later chunk must not have been added to
    // it.
    QCOMPARE(fileContent(QStringLiteral("123126.txt")), QByteArray("old year\r\n"));
}

void TestCapture::fullDiskLosesNothing()
{
    newWindow();
    const QString dayFile = folder() + QStringLiteral("/122226.txt");
    QVERIFY(QFile::remove(dayFile));
    // On Linux /dev/full opens normally but fails every write with "no space left", so the day
    // file is present and yet takes nothing.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile));
    QString boxText;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("one")); }),
        W::waitFor("the failure box", [] { return !MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            // Kept for the check after the run, when the box is long closed.
            boxText = MessageBoxDriver::visibleBoxes().constFirst()->text();
            // More chunks while the box is open add no more boxes.
            QVERIFY(f.pty1->write("two"));
        }),
        W::waitFor("two shown", [&] { return f.driver->find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("two")); }, [&] {
            // Two chunks are held by now, but the failure is told once.
            QCOMPARE(MessageBoxDriver::visibleBoxes().size(), 1);
            QVERIFY(MessageBoxDriver::press(QMessageBox::Ok));
            // Space comes back: the clock tick writes everything held, the new chunk after it.
            QVERIFY(QFile::remove(dayFile));
            // An empty file has to stand here again, because a chunk that finds no day file goes
            // to test2.txt.
            QFile fresh(dayFile);
            QVERIFY(fresh.open(QIODevice::WriteOnly));
            fresh.close();
            QVERIFY(f.pty1->write("three"));
        }),
        W::waitFor("everything written", [&] { return fileContent(QStringLiteral("122226.txt")).endsWith("three\r\n"); }),
    });
    QVERIFY2(boxText.contains(QStringLiteral("space"), Qt::CaseInsensitive), qPrintable(boxText));
    // The held chunks keep their order and come before the new one, each exactly once.
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

void TestCapture::heldChunksGoOutAtTheNextTick()
{
    frmTarvel &w = newWindow();
    const QString dayFile = folder() + QStringLiteral("/122226.txt");
    QVERIFY(QFile::remove(dayFile));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile));
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("last call")); }),
        W::waitFor("the failure said", [&] { return answer.count() == 1; }),
    });
    // No chunk follows: the clock's day check writes it once the file takes it.
    QVERIFY(QFile::remove(dayFile));
    m_now = m_now.addSecs(1);
    // Nothing replaced the removed link, so this one call both creates the day file and writes the
    // held chunk to it.
    w.clockTick();
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray("last call\r\n"));
    // The chunk must also leave the queue, or a later tick would write it again.
    QCOMPARE(w.captureLog().pendingChunks(), 0);
}

void TestCapture::unsafeFileNameWritesNothingOutside()
{
    newWindow();
    QVERIFY(QDir().mkpath(f.env->root() + QStringLiteral("/x-parent")));
    // Made beforehand and left empty, since a missing file alone would already send the chunk to
    // test2.txt and prove nothing about the name.
    QFile outside(f.env->root() + QStringLiteral("/x.txt"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            f.driver->find<QLineEdit>("txtfilename")->setText(QStringLiteral("../x"));
            QVERIFY(f.pty1->write("secret"));
        }),
        W::waitFor("fallback", [&] { return fileContent(QStringLiteral("test2.txt")) == "secret\r\n"; }),
    });
    QCOMPARE(outside.size(), 0);
}

void TestCapture::typedNameNamesTheNextChunk()
{
    newWindow();
    // The file must exist before its name is typed: the capture falls back to test2.txt for a
    // missing one.
    QFile other(folder() + QStringLiteral("/X.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.close();
    auto *name = f.driver->find<QLineEdit>("txtfilename");
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            // Typed, blanks and all: the box's trimmed text names the file.
            name->selectAll();
            // Real key presses replace the selected text; " X " leads to X.txt.
            QTest::keyClicks(name, QStringLiteral(" X "));
            QVERIFY(f.pty1->write("typed"));
        }),
        W::waitFor("in the typed file", [&] { return fileContent(QStringLiteral("X.txt")) == "typed\r\n"; }),
        W::act([&] {
            // Without selecting first, the digits would be added to " X ".
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("122226"));
            QVERIFY(f.pty1->write("back"));
        }),
        W::waitFor("in the day file again", [&] { return fileContent(QStringLiteral("122226.txt")) == "back\r\n"; }),
    });
    QCOMPARE(fileContent(QStringLiteral("X.txt")), QByteArray("typed\r\n"));
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/test2.txt")));
}

void TestCapture::settingsButtonsOpenOneDialogEach()
{
    newWindow();
    f.driver->click("cmdSetProp");
    auto *first = f.window->findChild<FrmProperties *>(QStringLiteral("frmProperties"));
    QVERIFY(first);
    QTRY_VERIFY(first->isVisible());
    f.driver->click("cmdSetProp2");
    auto *second = f.window->findChild<FrmProperties *>(QStringLiteral("frmProperties2"));
    QVERIFY(second);
    QTRY_VERIFY(second->isVisible());
    // A second click only brings it to the front.
    f.driver->click("cmdSetProp");
    // Counts the children of that name, as a second dialog could be hidden behind the first.
    QCOMPARE(f.window->findChildren<FrmProperties *>(QStringLiteral("frmProperties")).size(), 1);
    // The main window stays usable while they are open.
    QVERIFY(!first->isModal());
    first->close();
    second->close();
    // Closed while a polling loop runs (so the closed one may not be deleted yet),
    // then asked for again: a new one shows.
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            f.driver->click("cmdSetProp");
            // A QPointer turns null if the dialog is deleted, where a plain pointer would dangle.
            QPointer<FrmProperties> shown = f.window->findChild<FrmProperties *>(QStringLiteral("frmProperties"));
            QVERIFY(shown && shown->isVisible());
            shown->close();
            f.driver->click("cmdSetProp");
            // The closed dialog may still be a child under the same name, and findChild() could
            // return that one, so all are searched for a visible one.
            const auto dialogs = f.window->findChildren<FrmProperties *>(QStringLiteral("frmProperties"));
            QVERIFY(std::any_of(dialogs.begin(), dialogs.end(), [](FrmProperties *d) { return d->isVisible(); }));
        }),
    });
}

void TestCapture::dialogSavesAndRestartReadsBack()
{
    newWindow();
    f.driver->click("cmdSetProp2");
    auto *dialog = f.window->findChild<FrmProperties *>(QStringLiteral("frmProperties2"));
    QVERIFY(dialog);
    dialog->findChild<QComboBox *>(QStringLiteral("cboSpeed"))->setCurrentText(QStringLiteral("19200"));
    dialog->findChild<QRadioButton *>(QStringLiteral("optEcho(1)"))->click();
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    // OK takes effect at once on the channel whose button opened the dialog; channel 1's label
    // below keeps its starting text.
    QCOMPARE(f.driver->find<QLabel>("lblOncom2")->text(), QStringLiteral("OnCom:19200,n,8,1"));
    QCOMPARE(f.driver->find<QLabel>("lblOncom")->text(), QStringLiteral("Commport Setting"));
    QVERIFY(f.window->modTarvel().EchoOn);

    // Only the window is replaced. The fixture is not set up again, so the new window finds what
    // the dialog saved.
    f.closeWindow();
    newWindow();
    // The settings saved from channel 2's dialog come back on channel 1's control, port number 2
    // included.
    QCOMPARE(f.window->MSComm1.Settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(f.window->MSComm1.CommPort(), 2);
    QVERIFY(f.window->modTarvel().EchoOn);
}

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
