// What channel 1 receives in event-driven mode lands in the day file, byte for byte,
// and only that; the settings buttons open their dialogs.
#include "frmproperties.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowdriver.h"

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
    void unsafeFileNameWritesNothingOutside();
    void settingsButtonsOpenOneDialogEach();
    void dialogSavesAndRestartReadsBack();

private:
    frmTarvel &newWindow();
    QByteArray fileContent(const QString &name) const;
    QString folder() const { return m_window->captureLog().folder(); }
    QString today() const { return m_window->findChild<QLineEdit *>(QStringLiteral("txtfilename"))->text(); }

    QDateTime m_now;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PtyPair> m_pty1;
    std::unique_ptr<PtyPair> m_pty2;
    std::unique_ptr<frmTarvel> m_window;
    std::unique_ptr<WindowDriver> m_driver;
};

void TestCapture::init()
{
    m_now = QDateTime(QDate(2026, 12, 22), QTime(14, 0, 0));
    m_env = std::make_unique<TestEnvironment>();
    m_env->setCaptureFolder(m_env->root() + QStringLiteral("/c"));
    m_pty1 = std::make_unique<PtyPair>();
    m_pty2 = std::make_unique<PtyPair>();
    QVERIFY(m_pty1->isValid() && m_pty2->isValid());
    m_env->mapPort(1, m_pty1->slavePath());
    m_env->mapPort(2, m_pty2->slavePath());
}

void TestCapture::cleanup()
{
    if (m_window) {
        m_window->linkState().StopPolling = true;
        m_window->close();
    }
    m_driver.reset();
    m_window.reset();
    m_pty1.reset();
    m_pty2.reset();
    m_env.reset();
}

frmTarvel &TestCapture::newWindow()
{
    m_window = std::make_unique<frmTarvel>([this] { return m_now; });
    m_window->Form_Load();
    m_window->MSComm2.setCommPort(2);
    m_window->clockTick();
    m_window->show();
    m_driver = std::make_unique<WindowDriver>(*m_window);
    return *m_window;
}

QByteArray TestCapture::fileContent(const QString &name) const
{
    QFile f(folder() + QLatin1Char('/') + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

void TestCapture::chunksGoToTheDayFile_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("two chunks") << QList<QByteArray> { "AB", "C" } << QByteArray("AB\r\nC\r\n");
    QTest::newRow("own line breaks kept") << QList<QByteArray> { "x\r\ny\n\r" } << QByteArray("x\r\ny\n\r\r\n");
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
    QCOMPARE(today(), QStringLiteral("122226"));
    QByteArray expected;
    QList<W::Step> steps;
    for (const QByteArray &chunk : chunks) {
        // One chunk at a time: wait until the file has it before sending the next.
        expected += chunk + "\r\n";
        steps.append(W::act([this, chunk] { QVERIFY(m_pty1->write(chunk)); }));
        steps.append(W::waitFor("chunk captured", [this, expected] { return fileContent(QStringLiteral("122226.txt")) == expected; }));
    }
    m_driver->clickAndRun("cmdOnOffPort", steps);
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), file);
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/test2.txt")));
}

void TestCapture::missingDayFileUsesFallback()
{
    frmTarvel &w = newWindow();
    QLabel *status = m_driver->find<QLabel>("lblStatus");
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            QVERIFY(QFile::remove(folder() + QStringLiteral("/122226.txt")));
            status->setText(QStringLiteral("before"));
            QVERIFY(m_pty1->write("lost?"));
        }),
        W::waitFor("fallback written", [&] { return fileContent(QStringLiteral("test2.txt")) == "lost?\r\n"; }, [&] {
            // Shown all the same; the status line is not written by that notification.
            QVERIFY(m_driver->find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("lost?")));
            QCOMPARE(status->text(), QStringLiteral("before"));
            QCOMPARE(w.linkState().EventText, QStringLiteral(" Receive "));
        }),
        W::waitFor("status reset at the next tick", [&] { return status->text() == QStringLiteral("Status Com : "); }),
    });
    QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
}

void TestCapture::deletedDayFileComesBack()
{
    frmTarvel &w = newWindow();
    const QString dayFile = folder() + QStringLiteral("/122226.txt");
    QVERIFY(QFile::remove(dayFile));
    // The real clock timer re-creates it within a second.
    m_now = m_now.addSecs(1);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dayFile), 2500);
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray());
    Q_UNUSED(w);
}

void TestCapture::pollingAndChannel2WriteNothing()
{
    newWindow();
    m_driver->find<QRadioButton>("optModeRXTX(1)")->click();
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(m_pty1->write("polled")); }),
        W::waitFor("polled", [&] { return m_driver->find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("polled")); }, [&] {
            m_driver->clickAndRun("cmdOnOffPort2", {
                W::act([&] { QVERIFY(m_pty2->write("printer")); }),
                W::waitFor("printer shown", [&] { return m_driver->find<TerminalBox>("txtRXTX2")->text().endsWith(QStringLiteral("printer")); }),
            });
        }),
    });
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray());
    QVERIFY(!QFile::exists(folder() + QStringLiteral("/test2.txt")));
}

void TestCapture::dayChangeStartsNewFile()
{
    m_now = QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59));
    frmTarvel &w = newWindow();
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(m_pty1->write("old year")); }),
        W::waitFor("old day's file", [&] { return fileContent(QStringLiteral("123126.txt")) == "old year\r\n"; }, [&] {
            m_now = m_now.addSecs(1);
            w.clockTick();
            QCOMPARE(today(), QStringLiteral("010127"));
            QCOMPARE(m_driver->find<QLabel>("Label2")->text(), QStringLiteral("010127/00:00:00"));
            QVERIFY(m_pty1->write("new year"));
        }),
        W::waitFor("new day's file", [&] { return fileContent(QStringLiteral("010127.txt")) == "new year\r\n"; }),
    });
    QCOMPARE(fileContent(QStringLiteral("123126.txt")), QByteArray("old year\r\n"));
}

void TestCapture::fullDiskLosesNothing()
{
    newWindow();
    const QString dayFile = folder() + QStringLiteral("/122226.txt");
    QVERIFY(QFile::remove(dayFile));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile));
    QString boxText;
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(m_pty1->write("one")); }),
        W::waitFor("the failure box", [] { return !MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            boxText = MessageBoxDriver::visibleBoxes().constFirst()->text();
            // More chunks while the box is open add no more boxes.
            QVERIFY(m_pty1->write("two"));
        }),
        W::waitFor("two shown", [&] { return m_driver->find<TerminalBox>("txtRXTX")->text().endsWith(QStringLiteral("two")); }, [&] {
            QCOMPARE(MessageBoxDriver::visibleBoxes().size(), 1);
            QVERIFY(MessageBoxDriver::press(QMessageBox::Ok));
            // Space comes back: the next chunk writes everything held first.
            QVERIFY(QFile::remove(dayFile));
            QFile fresh(dayFile);
            QVERIFY(fresh.open(QIODevice::WriteOnly));
            fresh.close();
            QVERIFY(m_pty1->write("three"));
        }),
        W::waitFor("everything written", [&] { return fileContent(QStringLiteral("122226.txt")).endsWith("three\r\n"); }),
    });
    QVERIFY2(boxText.contains(QStringLiteral("space"), Qt::CaseInsensitive), qPrintable(boxText));
    QCOMPARE(fileContent(QStringLiteral("122226.txt")), QByteArray("one\r\ntwo\r\nthree\r\n"));
}

void TestCapture::unsafeFileNameWritesNothingOutside()
{
    newWindow();
    QVERIFY(QDir().mkpath(m_env->root() + QStringLiteral("/x-parent")));
    QFile outside(m_env->root() + QStringLiteral("/x.txt"));
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.close();
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            m_driver->find<QLineEdit>("txtfilename")->setText(QStringLiteral("../x"));
            QVERIFY(m_pty1->write("secret"));
        }),
        W::waitFor("fallback", [&] { return fileContent(QStringLiteral("test2.txt")) == "secret\r\n"; }),
    });
    QCOMPARE(outside.size(), 0);
}

void TestCapture::settingsButtonsOpenOneDialogEach()
{
    newWindow();
    m_driver->click("cmdSetProp");
    auto *first = m_window->findChild<FrmProperties *>(QStringLiteral("frmProperties"));
    QVERIFY(first);
    QTRY_VERIFY(first->isVisible());
    m_driver->click("cmdSetProp2");
    auto *second = m_window->findChild<FrmProperties *>(QStringLiteral("frmProperties2"));
    QVERIFY(second);
    QTRY_VERIFY(second->isVisible());
    // A second click only brings it to the front.
    m_driver->click("cmdSetProp");
    QCOMPARE(m_window->findChildren<FrmProperties *>(QStringLiteral("frmProperties")).size(), 1);
    // The main window stays usable while they are open.
    QVERIFY(!first->isModal());
    m_driver->clickAndRun("cmdOnOffPort", { W::act([&] { QVERIFY(m_window->MSComm1.PortOpen()); }) });
    first->close();
    second->close();
}

void TestCapture::dialogSavesAndRestartReadsBack()
{
    newWindow();
    m_driver->click("cmdSetProp2");
    auto *dialog = m_window->findChild<FrmProperties *>(QStringLiteral("frmProperties2"));
    QVERIFY(dialog);
    dialog->findChild<QComboBox *>(QStringLiteral("cboSpeed"))->setCurrentText(QStringLiteral("19200"));
    dialog->findChild<QRadioButton *>(QStringLiteral("optEcho(1)"))->click();
    dialog->findChild<QPushButton *>(QStringLiteral("cmdOK"))->click();
    QCOMPARE(m_driver->find<QLabel>("lblOncom2")->text(), QStringLiteral("OnCom:19200,n,8,1"));
    QCOMPARE(m_driver->find<QLabel>("lblOncom")->text(), QStringLiteral("Commport Setting"));
    QVERIFY(m_window->modTarvel().EchoOn);

    m_window->close();
    m_window.reset();
    newWindow();
    QCOMPARE(m_window->MSComm1.Settings(), QStringLiteral("19200,n,8,1"));
    QCOMPARE(m_window->MSComm1.CommPort(), 2);
    QVERIFY(m_window->modTarvel().EchoOn);
}

QTEST_MAIN(TestCapture)
#include "tst_capture.moc"
