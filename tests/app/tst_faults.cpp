// Faults and bad input end to end through the real window: every byte value at
// full rate, a pulled adapter that comes back, a capture folder or day file that
// stops taking writes, a settings store full of garbage, and garbage on the
// channels that are not captured. Nothing may crash and no received byte be lost.
#include "channelcontrol.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowdriver.h"
#include "windowfixture.h"

#include "messageboxdriver.h"
#include "ptypair.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <cstdio>
#include <memory>

namespace {
const QByteArray kLineBreak = QByteArrayLiteral("\r\n");


// Random bytes of every value, the control characters the box treats apart
// (BS, CR, LF) included, ending in a marker the test can wait for.
QByteArray garbage(quint32 seed, int size)
{
    QRandomGenerator random(seed);
    QByteArray bytes;
    bytes.reserve(size);
    for (int v = 0; v < 256; ++v)
        bytes.append(char(v));
    while (bytes.size() < size)
        bytes.append(char(random.bounded(256)));
    return bytes;
}
const QString kEndMarker = QStringLiteral("<<END>>");

// How the removal prompt is answered.
enum class PromptAnswer { Nobody, Ok, Cancel };
}
Q_DECLARE_METATYPE(PromptAnswer)

class TestFaults : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyByteValueAtFullRate();
    void pulledAdapter_data();
    void pulledAdapter();
    void reconnectWhileAnotherPromptIsOpen();
    void errorStormBringsOnePrompt();
    void unreadBytesGoneAfterClose_data();
    void unreadBytesGoneAfterClose();
    void captureStopsTakingWrites_data();
    void captureStopsTakingWrites();
    void captureFolderDeletedWhileRunning();
    void garbageStoreAtStartUp_data();
    void garbageStoreAtStartUp();
    void randomGarbageStoreAtStartUp();
    void garbageNotCaptured_data();
    void garbageNotCaptured();

private:
    frmTarvel &newWindow();
    // Port 1 behind a link, as /dev/serial/by-id names an adapter: the pty slave
    // path goes with its master, the link can be pointed at a new pair.
    QString linkPort1();
    void startUpWith(const QByteArray &store, const QString &what);
    // Raises a port event from the event loop: a prompt it opens must not block the step runner.
    static void raiseLater(MSComm &port, int code)
    {
        QMetaObject::invokeMethod(&port, [&port, code] { port.raiseEvent(code); }, Qt::QueuedConnection);
    }

    WindowFixture f;
    std::unique_ptr<TestEnvironment> &m_env = f.env;
    std::unique_ptr<PtyPair> &m_pty1 = f.pty1;
    std::unique_ptr<PtyPair> &m_pty2 = f.pty2;
    std::unique_ptr<frmTarvel> &m_window = f.window;
    std::unique_ptr<WindowDriver> &m_driver = f.driver;
};

using W = WindowDriver;

void TestFaults::init()
{
    QVERIFY(f.setUp());
}

void TestFaults::cleanup()
{
    f.closeWindow();
    // Whatever a test broke, the temporary folder must be removable again.
    if (m_env)
        QFile::setPermissions(m_env->root() + QStringLiteral("/c"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    f.tearDown();
}

frmTarvel &TestFaults::newWindow()
{
    return f.newWindow();
}

QString TestFaults::linkPort1()
{
    const QString link = m_env->root() + QStringLiteral("/ttyPhone");
    if (!QFile::link(m_pty1->slavePath(), link))
        return QString();
    m_env->mapPort(1, link);
    return link;
}

void TestFaults::everyByteValueAtFullRate()
{
    // CR is left out on purpose: then every CR LF in the day file is a record end
    // the capture added, and taking them all out gives back exactly what was sent.
    // LF and every other value stay in.
    constexpr int kBytes = 3 << 20; // bytes
    constexpr int kPiece = 64 << 10; // bytes per write to the far end
    const quint32 seed = 20240917;
    QRandomGenerator random(seed);
    QByteArray sent;
    sent.reserve(kBytes);
    for (int v = 0; v < 256; ++v) {
        if (v != 0x0D)
            sent.append(char(v));
    }
    while (sent.size() < kBytes) {
        int v = random.bounded(255);
        if (v >= 0x0D)
            ++v;
        sent.append(char(v));
    }

    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok); // a box here would be a fault; it must not hang the test
    // One long step: the driver's per-step time limit is for short waits.
    m_driver->clickAndRun("cmdOnOffPort", { W::act([&] {
        for (qsizetype offset = 0; offset < sent.size(); offset += kPiece)
            QVERIFY2(m_pty1->write(sent.mid(offset, kPiece)), qPrintable(QStringLiteral("at byte %1").arg(offset)));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(day).size() >= sent.size()
                                     && withoutRecordBreaks(fileBytes(day)).size() >= sent.size(),
                                 60000);
    }) });

    const QByteArray file = fileBytes(day);
    const QByteArray captured = withoutRecordBreaks(file);
    QCOMPARE(captured.size(), sent.size());
    QVERIFY2(QCryptographicHash::hash(captured, QCryptographicHash::Sha256)
                 == QCryptographicHash::hash(sent, QCryptographicHash::Sha256),
             qPrintable(QStringLiteral("seed %1").arg(seed)));
    QVERIFY(file.endsWith(kLineBreak));
    QVERIFY(!QFileInfo::exists(w.captureLog().fallbackPath()));
    QCOMPARE(w.captureLog().pendingChunks(), 0);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));

    // The box keeps its cap: at most 16000 characters before the last append, plus
    // that chunk (one character per byte, no CR to widen into a line break).
    qsizetype largestChunk = 0;
    const QList<QByteArray> records = file.split('\r');
    for (const QByteArray &record : records)
        largestChunk = qMax(largestChunk, record.size());
    const int shown = f.channel(1).box()->length();
    QVERIFY2(shown <= 16000 + largestChunk, qPrintable(QStringLiteral("%1 characters, largest chunk %2").arg(shown).arg(largestChunk)));
    QVERIFY(shown > 16000 - 4096);
    qInfo("%lld bytes in %lld chunks, largest %lld", qlonglong(sent.size()), qlonglong(records.size() - 1),
          qlonglong(largestChunk));
}

void TestFaults::pulledAdapter_data()
{
    QTest::addColumn<PromptAnswer>("answer");
    QTest::newRow("nobody answers: picked up again") << PromptAnswer::Nobody;
    QTest::newRow("OK, then it comes back") << PromptAnswer::Ok;
    QTest::newRow("Cancel: retries stop") << PromptAnswer::Cancel;
}

void TestFaults::pulledAdapter()
{
    QFETCH(PromptAnswer, answer);
    const bool comesBack = answer != PromptAnswer::Cancel;
    const bool nobody = answer == PromptAnswer::Nobody;
    const QString link = linkPort1();
    QVERIFY(!link.isEmpty());
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    const QString removed = QStringLiteral("Device Removed: ") + link;
    std::unique_ptr<PtyPair> pluggedBack;
    QPointer<QMessageBox> prompt;
    bool ended = false;
    const auto plugBack = [&] {
        // The adapter is plugged in again under the same name.
        pluggedBack = std::make_unique<PtyPair>();
        QVERIFY(pluggedBack->isValid());
        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(pluggedBack->slavePath(), link));
    };
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] {
            // The removal names the device that was opened, whatever Com1 names by now.
            m_env->mapPort(1, m_env->root() + QStringLiteral("/elsewhere"));
            QVERIFY(m_pty1->write("last words"));
        }),
        // The kernel flushes what nobody has read at a hang-up, for a pulled USB
        // adapter as for a pty: the adapter goes as soon as the port holds the bytes,
        // whether or not they have been shown yet.
        W::waitFor("bytes taken in by the port", [&] {
            return w.MSComm1.InBufferCount() == 10 || f.channel(1).box()->text().endsWith(QStringLiteral("last words"));
        }, [&] { m_pty1->closeMaster(); }),
        W::waitFor("removal prompt", [] { return !MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            prompt = MessageBoxDriver::visibleBoxes().constFirst();
            QCOMPARE(prompt->text(), removed);
            QCOMPARE(prompt->windowTitle(), QStringLiteral("Click Cancel to quit, OK to ignore."));
            QCOMPARE(f.channel(1).status()->text(), QStringLiteral("Status Com : ") + removed);
            QCOMPARE(w.linkState().ErrorText, removed);
            // What came just before the hang-up was shown and captured first.
            QVERIFY(f.channel(1).box()->text().endsWith(QStringLiteral("last words")));
            QCOMPARE(fileBytes(day), QByteArray("last words\r\n"));
            QVERIFY(!w.MSComm1.PortOpen());
            // Retries run while the prompt waits for an answer.
            QVERIFY(w.MSComm1.reconnecting());
            if (nobody)
                plugBack();
            else
                prompt->button(comesBack ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        }),
        W::waitFor("prompt closed", [&] { return prompt.isNull() || !prompt->isVisible(); }, [&] {
            QVERIFY(w.channel1().PortIsOpen);
            QCOMPARE(m_driver->find<QPushButton>("cmdOnOffPort")->text(), QStringLiteral("&OffCom"));
            QCOMPARE(w.MSComm1.reconnectEnabled(), comesBack);
            if (nobody) {
                // It closed by itself because the device came back.
                QVERIFY(w.MSComm1.PortOpen());
                return;
            }
            QVERIFY(!w.MSComm1.PortOpen());
            QCOMPARE(w.MSComm1.reconnecting(), comesBack);
            QCOMPARE(f.channel(1).status()->text(),
                     comesBack ? QStringLiteral("Status Com : ") + removed
                               : QStringLiteral("Status Com : Port closed: the next click on OffCom resets the channel"));
            plugBack();
            if (!comesBack) {
                // Cancel closed the port for good: nothing retries it.
                QVERIFY(!w.MSComm1.deviceRemoved());
                QVERIFY(!w.MSComm1.reconnecting());
                ended = true;
            }
        }),
        W::waitFor("reconnected", [&] { return !comesBack || f.channel(1).status()->text() == QStringLiteral("Status Com : Device Reconnected"); }, [&] {
            if (!comesBack)
                return;
            QVERIFY(w.MSComm1.PortOpen());
            QCOMPARE(w.linkState().EventText, QStringLiteral("Device Reconnected"));
            QVERIFY(w.MSComm1.RThreshold() == 1);
            QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
            QVERIFY(pluggedBack->write("back again"));
        }),
        W::waitFor("received after the reconnect", [&] { return !comesBack || f.channel(1).box()->text().endsWith(QStringLiteral("back again")); }, [&] {
            if (!comesBack)
                return;
            // Into the same day file, after what came before the removal.
            QTRY_COMPARE(withoutRecordBreaks(fileBytes(day)), QByteArray("last wordsback again"));
            QVERIFY(fileBytes(day).endsWith(kLineBreak));
            QVERIFY(w.MSComm1.Output("ack"));
            QCOMPARE(pluggedBack->read(3), QByteArray("ack"));
            ended = true;
        }),
    });
    QVERIFY(ended);
    QCOMPARE(w.MSComm1.PortOpen(), comesBack);
    QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
}

void TestFaults::reconnectWhileAnotherPromptIsOpen()
{
    const QString link = linkPort1();
    QVERIFY(!link.isEmpty());
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    std::unique_ptr<PtyPair> pluggedBack;
    QPointer<QMessageBox> prompt;
    const QString status = QStringLiteral("Status Com : ");
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { raiseLater(w.MSComm1, MSComm::ErFrame); }),
        W::waitFor("framing error prompt", [] { return !MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            prompt = MessageBoxDriver::visibleBoxes().constFirst();
            QCOMPARE(prompt->text(), QStringLiteral("Framing Error"));
            m_pty1->closeMaster();
        }),
        W::waitFor("removal on the status line", [&] {
            return f.channel(1).status()->text() == status + QStringLiteral("Device Removed: ") + link;
        }, [&] {
            // No second prompt over the first; the retries run all the same.
            QCOMPARE(MessageBoxDriver::visibleBoxes(), QList<QMessageBox *> { prompt.data() });
            QVERIFY(w.MSComm1.reconnecting());
            pluggedBack = std::make_unique<PtyPair>();
            QVERIFY(pluggedBack->isValid());
            QVERIFY(QFile::remove(link));
            QVERIFY(QFile::link(pluggedBack->slavePath(), link));
        }),
        W::waitFor("reconnected", [&] { return f.channel(1).status()->text() == status + QStringLiteral("Device Reconnected"); }, [&] {
            // The prompt of another error stays for its answer.
            QVERIFY(prompt && prompt->isVisible());
            QVERIFY(pluggedBack->write("while asked"));
        }),
        W::waitFor("shown while the prompt is open", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("while asked")); }, [&] {
            QCOMPARE(fileBytes(day), QByteArray("while asked\r\n"));
            QVERIFY(prompt && prompt->isVisible());
            prompt->button(QMessageBox::Ok)->click();
        }),
        W::waitFor("answered", [] { return MessageBoxDriver::visibleBoxes().isEmpty(); }),
    });
    QVERIFY(w.MSComm1.PortOpen());
    QCOMPARE(w.channel1().beeps(), 1);
}

void TestFaults::errorStormBringsOnePrompt()
{
    // A line at the wrong speed: framing errors without end while records keep coming.
    constexpr int kErrors = 10000;
    constexpr int kPerTick = 25;    // errors raised per storm tick
    constexpr int kChunkEvery = 40; // ticks between two records sent
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    QByteArray sent;
    int raised = 0;
    int ticks = 0;
    int mostBoxes = 0;
    QSet<QMessageBox *> promptsSeen;
    QTimer storm;
    storm.setInterval(1); // milliseconds
    QObject::connect(&storm, &QTimer::timeout, &w, [&] {
        for (int i = 0; i < kPerTick && raised < kErrors; ++i, ++raised)
            raiseLater(w.MSComm1, MSComm::ErFrame);
        if (++ticks % kChunkEvery == 0) {
            const QByteArray record = "record " + QByteArray::number(ticks) + ";";
            QVERIFY(m_pty1->write(record));
            sent += record;
        }
        int boxes = 0;
        const auto widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            if (auto *box = qobject_cast<QMessageBox *>(widget)) {
                ++boxes;
                promptsSeen.insert(box);
            }
        }
        mostBoxes = qMax(mostBoxes, boxes);
    });
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { storm.start(); }),
        W::waitFor("storm raised", [&] { return raised == kErrors; }, [&] {
            QVERIFY(m_pty1->write("last"));
            sent += "last";
        }),
        W::waitFor("every record captured", [&] { return withoutRecordBreaks(fileBytes(day)) == sent; }, [&] {
            storm.stop();
            QVERIFY(f.channel(1).box()->text().endsWith(QStringLiteral("last")));
            QCOMPARE(f.channel(1).status()->text().left(13), QStringLiteral("Status Com : "));
            QCOMPARE(promptsSeen.size(), 1);
            QCOMPARE(mostBoxes, 1);
            QCOMPARE(w.channel1().beeps(), 1);
            QVERIFY(MessageBoxDriver::press(QMessageBox::Ok));
        }),
        W::waitFor("answered", [] { return MessageBoxDriver::visibleBoxes().isEmpty(); }),
    });
    qInfo("%d errors and %lld bytes in %d ticks", raised, qlonglong(sent.size()), ticks);
    QVERIFY(w.MSComm1.PortOpen());
    QVERIFY(w.channel1().errorPrompt() == nullptr);
}

void TestFaults::unreadBytesGoneAfterClose_data()
{
    QTest::addColumn<int>("reopenedOn");
    QTest::newRow("reopened on the same port") << 1;
    QTest::newRow("reopened on another port") << 2;
}

void TestFaults::unreadBytesGoneAfterClose()
{
    QFETCH(int, reopenedOn);
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    const QByteArray dayBefore = fileBytes(day);
    MessageBoxDriver::Answerer boxes;
    // Polling, and every loop ended: the port stays open and nothing reads it.
    m_driver->find<QRadioButton>("optModeRXTX(1)")->click();
    m_driver->clickAndRun("cmdOnOffPort", {});
    QVERIFY(w.MSComm1.PortOpen());
    QVERIFY(m_pty1->write("stale"));
    QTRY_COMPARE(w.MSComm1.InBufferCount(), 5);
    m_driver->clickAndRun("cmdOnOffPort", {}); // closes
    QVERIFY(!w.MSComm1.PortOpen());
    m_driver->find<QRadioButton>("optModeRXTX(0)")->click();
    QVERIFY(w.MSComm1.setCommPort(reopenedOn));
    PtyPair &far = reopenedOn == 1 ? *m_pty1 : *m_pty2;
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(far.write("fresh")); }),
        W::waitFor("fresh shown", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("fresh")); }, [&] {
            QVERIFY(!f.channel(1).box()->text().contains(QStringLiteral("stale")));
            QCOMPARE(fileBytes(day), dayBefore + "fresh\r\n");
        }),
    });
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestFaults::captureStopsTakingWrites_data()
{
    QTest::addColumn<bool>("readOnly"); // else the day file is a link to /dev/full
    QTest::newRow("capture folder made read-only") << true;
    QTest::newRow("day file links to /dev/full") << false;
}

void TestFaults::captureStopsTakingWrites()
{
    QFETCH(bool, readOnly);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")) && !readOnly)
        QSKIP("no /dev/full on this system");
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    const QString folder = w.captureLog().folder();
    const auto writable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    if (readOnly) {
        // Where permissions do not stop writes (root), a read-only folder is no fault.
        const QString probe = folder + QStringLiteral("/probe");
        QVERIFY(writeFile(probe, "x"));
        QFile::setPermissions(probe, QFileDevice::ReadOwner);
        QFile f(probe);
        const bool stillWritable = f.open(QIODevice::Append);
        f.close();
        QFile::setPermissions(probe, writable);
        QFile::remove(probe);
        if (stillWritable)
            QSKIP("permissions do not stop writes for this user (root)");
    }
    const QString kept = folder + QStringLiteral("/kept");
    const auto breakIt = [&] {
        if (readOnly) {
            QVERIFY(QFile::setPermissions(day, QFileDevice::ReadOwner));
            QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        } else {
            // The real file is put aside and comes back in one step at the repair,
            // so the day check never sees the name missing.
            QVERIFY(QFile::rename(day, kept));
            QVERIFY(QFile::link(QStringLiteral("/dev/full"), day));
        }
    };
    const auto repairIt = [&] {
        if (readOnly) {
            QVERIFY(QFile::setPermissions(folder, writable));
            QVERIFY(QFile::setPermissions(day, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        } else {
            QCOMPARE(std::rename(QFile::encodeName(kept).constData(), QFile::encodeName(day).constData()), 0);
        }
    };
    const auto shows = [&](const char *text) { return f.channel(1).box()->text().endsWith(QLatin1String(text)); };
    int boxesSeen = 0;
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(m_pty1->write("before")); }),
        W::waitFor("first chunk captured", [&] { return fileBytes(day) == "before\r\n"; }, [&] {
            breakIt();
            QVERIFY(m_pty1->write("fail 1"));
        }),
        W::waitFor("failure box", [] { return !MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            ++boxesSeen;
            QMessageBox *failure = MessageBoxDriver::visibleBoxes().constFirst();
            QVERIFY2(failure->text().contains(QDir::toNativeSeparators(day)), qPrintable(failure->text()));
            QVERIFY(shows("fail 1")); // shown before the capture failed
            QCOMPARE(w.captureLog().pendingChunks(), 1);
            failure->button(QMessageBox::Ok)->click();
        }),
        W::waitFor("failure box answered", [] { return MessageBoxDriver::visibleBoxes().isEmpty(); },
                   [&] { QVERIFY(m_pty1->write("fail 2")); }),
        W::waitFor("fail 2 shown", [&] { return shows("fail 2"); }, [&] {
            // The fault goes on: the chunk is held, but the user is not asked again.
            QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
            QCOMPARE(w.captureLog().pendingChunks(), 2);
            QVERIFY(m_pty1->write("fail 3"));
        }),
        W::waitFor("fail 3 shown", [&] { return shows("fail 3"); }, [&] {
            QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
            QCOMPARE(w.captureLog().pendingChunks(), 3);
            repairIt();
            QVERIFY(m_pty1->write("after"));
        }),
        W::waitFor("held chunks written", [&] { return withoutRecordBreaks(fileBytes(day)).endsWith("after"); }, [&] {
            // Each once, in the order they came.
            QCOMPARE(fileBytes(day), QByteArray("before\r\nfail 1\r\nfail 2\r\nfail 3\r\nafter\r\n"));
            QCOMPARE(w.captureLog().pendingChunks(), 0);
            QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
            QVERIFY(!QFileInfo::exists(w.captureLog().fallbackPath()));
            // A fault that comes back later is said again.
            breakIt();
            QVERIFY(m_pty1->write("again"));
        }),
        W::waitFor("second fault's box", [] { return !MessageBoxDriver::visibleBoxes().isEmpty(); }, [&] {
            ++boxesSeen;
            QCOMPARE(w.captureLog().pendingChunks(), 1);
            QVERIFY(MessageBoxDriver::press(QMessageBox::Ok));
            repairIt();
        }),
    });
    QCOMPARE(boxesSeen, 2);
    QVERIFY(QFileInfo(day).isFile() && !QFileInfo(day).isSymLink());
}

void TestFaults::captureFolderDeletedWhileRunning()
{
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    const QString fallback = w.captureLog().fallbackPath();
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok);
    m_driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(m_pty1->write("before")); }),
        W::waitFor("first chunk captured", [&] { return fileBytes(day) == "before\r\n"; }, [&] {
            QVERIFY(QDir(w.captureLog().folder()).removeRecursively());
            QVERIFY(m_pty1->write("while gone"));
        }),
        W::waitFor("chunk shown while the folder is gone", [&] { return f.channel(1).box()->text().endsWith(QStringLiteral("while gone")); }),
        // The clock's day check brings the folder and the day file back within a second.
        W::waitFor("day file created again", [&] { return QFileInfo::exists(day); },
                   [&] { QVERIFY(m_pty1->write("after")); }),
        W::waitFor("chunk after", [&] { return fileBytes(day).endsWith("after\r\n"); }),
    });
    // Up to the next tick the chunk goes to the fallback file; after it, to the new day file.
    if (QFileInfo::exists(fallback)) {
        QCOMPARE(fileBytes(fallback), QByteArray("while gone\r\n"));
        QCOMPARE(fileBytes(day), QByteArray("after\r\n"));
    } else {
        QCOMPARE(fileBytes(day), QByteArray("while gone\r\nafter\r\n"));
    }
    QCOMPARE(w.captureLog().pendingChunks(), 0);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

void TestFaults::startUpWith(const QByteArray &store, const QString &what)
{
    QVERIFY(m_env->writeStoreFile(store));
    m_window = std::make_unique<frmTarvel>();
    {
        MessageBoxDriver::Answerer boxes(QMessageBox::Ok); // the load handler's box blocks it: answered from a timer
        m_window->Form_Load();
        QVERIFY2(boxes.texts().size() <= 1, qPrintable(what + QStringLiteral(": ") + boxes.texts().join(QLatin1Char('|'))));
    }
    // Whatever the store held, the ports are left in a state they accept.
    for (MSComm *port : { &m_window->MSComm1, &m_window->MSComm2 }) {
        QVERIFY2(MSComm::parseSettings(port->Settings()), qPrintable(what));
        QVERIFY2(port->CommPort() >= 1 && port->CommPort() <= 16, qPrintable(what));
        QVERIFY2(port->Handshaking() >= 0 && port->Handshaking() <= 3, qPrintable(what));
    }
    {
        // And the window goes on: the clock ticks and it shows.
        MessageBoxDriver::Answerer boxes(QMessageBox::Ok);
        m_window->clockTick();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    m_window->close();
    m_window.reset();
}

void TestFaults::garbageStoreAtStartUp_data()
{
    QTest::addColumn<QByteArray>("store");
    static const char binary[] = "\x00\x01\xff\xfe[Properties]\x00Settings=\x00\n\x80=\x81\n[\n";
    QTest::newRow("binary") << QByteArray(binary, sizeof binary - 1);
    QTest::newRow("huge values") << "[Properties]\nSettings=" + QByteArray(4 << 20, '9') + "\nCommPort="
            + QByteArray(100000, '7') + "\nHandshaking=" + QByteArray(100000, '1') + "\nEcho=" + QByteArray(100000, 'T') + "\n";
    QTest::newRow("unquoted lists") << QByteArray("[Properties]\nSettings=9600,n,8,1,7,x\nCommPort=1,2\n"
                                                  "Handshaking=0,1\nEcho=True,False\n");
    QTest::newRow("negative numbers") << QByteArray("[Properties]\nCommPort=-1\nHandshaking=-2147483648\nEcho=-1\n");
    QTest::newRow("out of range numbers") << QByteArray("[Properties]\nSettings=99999999999,z,99,9\nCommPort=65537\n"
                                                        "Handshaking=4294967296\n");
    QTest::newRow("out of range port, no handshaking") << QByteArray("[Properties]\nCommPort=17\nEcho=yes\n");
    QTest::newRow("missing sections") << QByteArray("Settings=2400,e,7,2\nCommPort=3\n=\n[]\n[Ports]\nCom1=\n");
    QTest::newRow("invalid UTF-8") << QByteArray("[Properties]\nSettings=\xc3\x28,\xa0\xa1,8,1\nCommPort=\xf0\x9f\x92\n"
                                                 "Handshaking=\xed\xa0\x80\n[\xfe\xff]\nEcho=\xc0\xaf\n");
    QTest::newRow("variant syntax") << QByteArray("[Properties]\nSettings=@Variant(\\0\\0\\0\\x7f)\nCommPort=@Rect(1 2 3 4)\n"
                                                  "Handshaking=@ByteArray()\nEcho=@Invalid()\n");
    QTest::newRow("bad devices and folder") << QByteArray("[Ports]\nCom1=/dev/null/x\nCom2=\\0\n"
                                                          "[Capture]\nFolder=/dev/null/capture\n");
    QTest::newRow("empty") << QByteArray();
}

void TestFaults::garbageStoreAtStartUp()
{
    QFETCH(QByteArray, store);
    startUpWith(store, QString::fromLatin1(QTest::currentDataTag()));
}

void TestFaults::randomGarbageStoreAtStartUp()
{
    // A fixed seed, so a failure repeats; the seed, round and file come with it.
    const quint32 seed = 77031;
    QRandomGenerator random(seed);
    const QByteArray keys[] = { "Settings", "CommPort", "Handshaking", "Echo", "" };
    const QByteArray pieces[] = { "9600", ",", "n", "E", "8", "1.5", "-", "+", "True", "\"", "\\", "@", "(", ")",
                                  "=", "[", "]", "Properties", " ", "\t", QByteArray(1, '\0'), "\xff", "\xc3",
                                  "32768", "2147483648", "0x10", "1e9" };
    for (int round = 0; round < 50; ++round) {
        QByteArray file;
        for (int line = random.bounded(1, 10); line > 0; --line) {
            switch (random.bounded(4)) {
            case 0:
                file += random.bounded(2) ? "[Properties]\n" : "[properties]\n";
                break;
            case 1:
                for (int i = random.bounded(60); i > 0; --i)
                    file += char(random.bounded(256));
                file += '\n';
                break;
            default:
                file += keys[random.bounded(int(std::size(keys)))] + '=';
                for (int i = random.bounded(10); i > 0; --i)
                    file += pieces[random.bounded(int(std::size(pieces)))];
                file += '\n';
            }
        }
        startUpWith(file, QStringLiteral("seed %1 round %2: %3").arg(seed).arg(round).arg(QString::fromLatin1(file.toHex())));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestFaults::garbageNotCaptured_data()
{
    QTest::addColumn<bool>("channel2");
    QTest::addColumn<bool>("polling");
    QTest::newRow("channel 2, event-driven") << true << false;
    QTest::newRow("channel 2, polling") << true << true;
    QTest::newRow("channel 1, polling") << false << true;
}

void TestFaults::garbageNotCaptured()
{
    QFETCH(bool, channel2);
    QFETCH(bool, polling);
    frmTarvel &w = newWindow();
    const QString day = f.dayFile();
    const QByteArray dayBefore = fileBytes(day);
    QVERIFY(QFileInfo::exists(day));
    if (polling)
        f.channel(channel2 ? 2 : 1).mode(1)->click();
    PtyPair &far = channel2 ? *m_pty2 : *m_pty1;
    TerminalBox *term = f.channel(channel2 ? 2 : 1).box();
    // More than the box's cap, so trims happen in the middle of it.
    const QByteArray bytes = garbage(channel2 ? 5 : 6, 40000) + kEndMarker.toLatin1();
    MessageBoxDriver::Answerer boxes(QMessageBox::Ok);
    m_driver->clickAndRun(f.channel(channel2 ? 2 : 1).onOff(), {
        W::act([&] { QVERIFY(far.write(bytes)); }),
        W::waitFor("garbage shown", [&] { return term->text().endsWith(kEndMarker); }),
    });
    QVERIFY(term->length() <= 16000 + bytes.size() * 2);
    QCOMPARE(fileBytes(day), dayBefore);
    QVERIFY(!QFileInfo::exists(w.captureLog().fallbackPath()));
    QCOMPARE(w.captureLog().pendingChunks(), 0);
    QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QLatin1Char('|'))));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
