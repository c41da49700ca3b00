// The end of a run and what it leaves: chunks still held when the window closes
// are written or rescued and said, the next start names rescue files left over,
// the file-name box's tooltip says what was written and what waits, and held
// chunks stop at their cap with the loss said.
#include "frmtarvel.h"
#include "rescuefiles.h"
#include "terminalbox.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTest>

using W = WindowDriver;

namespace {
QByteArray boundedFileBytes(const QString &path)
{
    QFile f(path);
    // Bounded: a day file that is still a link to /dev/full would read forever.
    constexpr qint64 kMost = qint64(256) << 20; // bytes
    return f.open(QIODevice::ReadOnly) ? f.read(kMost) : QByteArray("<missing>");
}
}

class TestShutdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void closeWithChunksHeld_data();
    void closeWithChunksHeld();
    void startNamesRescueFiles_data();
    void startNamesRescueFiles();
    void tooltipSaysWhatWasWrittenAndWhatWaits();
    void heldChunksStopAtTheCap();
    void closeTakesWhatThePortHolds();

private:
    frmTarvel &newWindow() { return f.newWindow([this] { return m_now; }); }
    QString rescueFolder() const { return f.env->stateHome() + QStringLiteral("/tarvel"); }
    // The day file becomes a link to /dev/full: every write to it fails.
    void fillTheDisk();

    QDateTime m_now;
    WindowFixture f;
};

void TestShutdown::init()
{
    m_now = QDateTime(QDate(2026, 12, 22), QTime(17, 30, 5));
    QVERIFY(f.setUp());
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
}

void TestShutdown::cleanup()
{
    f.tearDown();
}

void TestShutdown::fillTheDisk()
{
    QVERIFY(QFile::remove(f.dayFile()));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), f.dayFile()));
}

void TestShutdown::closeWithChunksHeld_data()
{
    QTest::addColumn<bool>("repairedBeforeClose");
    QTest::newRow("day file takes them at the close") << true;
    QTest::newRow("still full: rescue file") << false;
}

void TestShutdown::closeWithChunksHeld()
{
    QFETCH(bool, repairedBeforeClose);
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    fillTheDisk();
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    QByteArray sent;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            sent = "call 1";
            QVERIFY(f.pty1->write(sent));
        }),
        W::waitFor("the failure said", [&] { return answer.count() == 1; }, [&] { QVERIFY(f.pty1->write("call 2")); }),
        W::waitFor("both held", [&] { return w.captureLog().pendingBytes() == 16; }, [&] {
            if (repairedBeforeClose) {
                QVERIFY(QFile::remove(day));
                QVERIFY(writeFile(day, "earlier\r\n"));
            }
            // Closed from inside the polling loop, with the port open.
            QVERIFY(w.MSComm1.PortOpen());
            w.close();
        }),
    });
    QVERIFY(!w.MSComm1.PortOpen());
    QVERIFY(!w.MSComm2.PortOpen());
    const QByteArray held = "call 1\r\ncall 2\r\n";
    const QStringList rescued = RescueFiles::list(rescueFolder());
    if (repairedBeforeClose) {
        QCOMPARE(boundedFileBytes(day), "earlier\r\n" + held);
        QVERIFY(rescued.isEmpty());
        QCOMPARE(answer.count(), 1);
        return;
    }
    const QString rescue = rescueFolder()
        + QStringLiteral("/122226-rescue-20261222-173005-%1.txt").arg(QCoreApplication::applicationPid());
    QCOMPARE(rescued, QStringList { rescue });
    QCOMPARE(boundedFileBytes(rescue), held);
    QCOMPARE(w.captureLog().pendingBytes(), 0);
    // Said in one box, which names the file.
    QCOMPARE(answer.count(), 2);
    QVERIFY2(answer.lastText().contains(QDir::toNativeSeparators(rescue)), qPrintable(answer.lastText()));
    QVERIFY2(answer.lastText().contains(QStringLiteral("16 bytes")), qPrintable(answer.lastText()));
    QCOMPARE(answer.boxes().constLast().caption, QStringLiteral("Velmora : ติดต่อทาง Serial Port"));
}

void TestShutdown::startNamesRescueFiles_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("named");
    QTest::newRow("none") << QStringList {} << QStringList {};
    QTest::newRow("two left over, one other file")
        << QStringList { "122126-rescue-20261221-235959.txt", "122226-rescue-20261222-080000.txt", "notes.txt" }
        << QStringList { "122126-rescue-20261221-235959.txt", "122226-rescue-20261222-080000.txt" };
}

void TestShutdown::startNamesRescueFiles()
{
    QFETCH(QStringList, files);
    QFETCH(QStringList, named);
    QVERIFY(QDir().mkpath(rescueFolder()));
    for (const QString &name : std::as_const(files))
        QVERIFY(writeFile(rescueFolder() + QLatin1Char('/') + name, "held\r\n"));
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    newWindow();
    // The notice is posted when the window is first shown.
    QCoreApplication::processEvents();
    if (named.isEmpty()) {
        QCOMPARE(answer.count(), 0);
        return;
    }
    QTRY_COMPARE(answer.count(), 1);
    const QString text = answer.lastText();
    for (const QString &name : std::as_const(named))
        QVERIFY2(text.contains(QDir::toNativeSeparators(rescueFolder() + QLatin1Char('/') + name)), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("notes.txt")), qPrintable(text));
    // Left where they are for a person to deal with.
    for (const QString &name : std::as_const(files))
        QVERIFY(QFileInfo::exists(rescueFolder() + QLatin1Char('/') + name));
}

void TestShutdown::tooltipSaysWhatWasWrittenAndWhatWaits()
{
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    QCOMPARE(f.fileNameBox()->toolTip(),
             QDir::toNativeSeparators(day) + QStringLiteral("\nWritten since start: 0 bytes\nLast write: none yet"));
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write(QByteArray(998, 'x'))); }),
        W::waitFor("written", [&] { return QFileInfo(day).size() >= 1000; }, [&] {
            m_now = m_now.addSecs(1);
            w.clockTick();
            const QStringList lines = f.fileNameBox()->toolTip().split(QLatin1Char('\n'));
            QCOMPARE(lines.value(0), QDir::toNativeSeparators(day));
            // One chunk or a few, each with its line break.
            QVERIFY2(lines.value(1).startsWith(QStringLiteral("Written since start: 1,0")), qPrintable(lines.value(1)));
            QVERIFY2(lines.value(2).startsWith(QStringLiteral("Last write: 17:30:0")), qPrintable(lines.value(2)));
            QCOMPARE(lines.size(), 3);
            fillTheDisk();
            QVERIFY(f.pty1->write("waits"));
        }),
        W::waitFor("held", [&] { return w.captureLog().pendingBytes() == 7; }, [&] {
            w.clockTick();
            QVERIFY2(f.fileNameBox()->toolTip().contains(
                         QStringLiteral("\nWaiting to be written: 7 bytes (Cannot write %1: No space left on device)")
                             .arg(QDir::toNativeSeparators(day))),
                     qPrintable(f.fileNameBox()->toolTip()));
            // Back to normal once the file takes them.
            QVERIFY(QFile::remove(day));
            m_now = m_now.addSecs(1);
            w.clockTick();
            QCOMPARE(w.captureLog().pendingBytes(), 0);
            QVERIFY2(!f.fileNameBox()->toolTip().contains(QStringLiteral("Waiting")), qPrintable(f.fileNameBox()->toolTip()));
        }),
    });
}

void TestShutdown::closeTakesWhatThePortHolds()
{
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write("call 1")); }),
        W::waitFor("the first call captured", [&] { return boundedFileBytes(day).endsWith("call 1\r\n"); }, [&] {
            // The last call has reached the device, and the window closes before any
            // notification could hand it out.
            QVERIFY(f.pty1->write("last call"));
            QVERIFY(f.pty1->waitUntilUnread(9));
            w.close();
        }),
    });
    QVERIFY(!w.MSComm1.PortOpen());
    QVERIFY2(boundedFileBytes(day).endsWith("call 1\r\nlast call\r\n"), boundedFileBytes(day).constData());
}

void TestShutdown::heldChunksStopAtTheCap()
{
    // More than the 64 MiB that may wait arrives while the disk is full: what fits
    // waits, the rest is counted and said, and nothing is written twice or out of order.
    constexpr qint64 kCap = qint64(64) << 20; // bytes
    constexpr int kPiece = 1 << 20;           // bytes per write to the far end
    QByteArray piece(kPiece, Qt::Uninitialized);
    QRandomGenerator random(7);
    for (char &c : piece) {
        c = char(random.bounded(256));
        if (c == '\r')
            c = '\n'; // no CR: every CR LF in the file is a record end
    }
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    fillTheDisk();
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    qint64 sent = 0;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            while (w.captureLog().droppedChunks() == 0 && sent < 2 * kCap) {
                QVERIFY(f.pty1->write(piece));
                sent += piece.size();
            }
            QVERIFY(f.pty1->write("tail"));
            sent += 4;
        }),
        W::waitFor("the tail arrived", [&] {
            return w.findChild<TerminalBox *>(QStringLiteral("txtRXTX"))->text().endsWith(QStringLiteral("tail"));
        }, [&] {
            QVERIFY(w.captureLog().droppedChunks() > 0);
            QVERIFY(w.captureLog().pendingBytes() <= kCap);
            QVERIFY(w.captureLog().pendingBytes() > kCap - (qint64(16) << 20));
        }),
        W::waitFor("the loss said", [&] { return answer.count() == 2; }, [&] {
            QVERIFY2(answer.texts().at(0).contains(QStringLiteral("No space left on device")), qPrintable(answer.texts().at(0)));
            QVERIFY2(answer.texts().at(1).contains(QStringLiteral("Lost: ")), qPrintable(answer.texts().at(1)));
            w.clockTick();
            QVERIFY2(f.fileNameBox()->toolTip().contains(QStringLiteral("Lost at the 64 MiB limit of held chunks: %1 chunks")
                                                   .arg(w.captureLog().droppedChunks())),
                     qPrintable(f.fileNameBox()->toolTip()));
            // Space comes back.
            QVERIFY(QFile::remove(day));
            m_now = m_now.addSecs(1);
            w.clockTick();
            QCOMPARE(w.captureLog().pendingBytes(), 0);
        }),
    });
    QByteArray file = boundedFileBytes(day);
    file.replace("\r\n", QByteArray());
    // What was kept is the start of what was sent, in order, once.
    QByteArray stream = piece.repeated(int(sent / kPiece)) + "tail";
    QVERIFY(file.size() > 0);
    QVERIFY(stream.startsWith(file));
    const CaptureLog &log = w.captureLog();
    QCOMPARE(qint64(file.size()) + log.droppedBytes() - 2 * log.droppedChunks(), qint64(stream.size()));
    QCOMPARE(answer.count(), 2);
}

QTEST_MAIN(TestShutdown)
#include "tst_shutdown.moc"
