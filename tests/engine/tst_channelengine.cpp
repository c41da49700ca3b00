// A capturing channel with no window at all: this program links the engine and QtCore, no
// QtGui and no QtWidgets. On a real serial line (a pseudo-terminal; under wine a pair of COM
// ports joined by socat) it opens, captures records byte for byte, comes back after the
// device is pulled and plugged in again, and holds and rescues chunks on a full disk.
#include "capturelog.h"
#include "channelengine.h"
#include "linkstate.h"
#include "mscomm.h"

#include "samplerecords.h"
#include "testfiles.h"
#ifdef Q_OS_WIN
#include "winepty.h"
#else
#include "ptycable.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
const QString kStamp = QStringLiteral("010327");
constexpr int kWaitMs = 30000; // a sanitizer build on a busy machine; a due event comes far sooner

// The phone system's end of the cable. The engine's port names one device throughout, as
// a site's store does; pulling the cable takes that device away and plugging it in brings
// a new one under the same name.
class FarEnd
{
public:
    bool start(const QString &folder, QString *why)
    {
#ifdef Q_OS_WIN
        Q_UNUSED(folder);
        m_pair = std::make_unique<WinePtyPair>(1, 2);
        if (!m_pair->start(why))
            return false;
        return openFar(why);
#else
        m_cable = std::make_unique<PtyCable>(folder + QStringLiteral("/phone"));
        return m_cable->isValid() || (*why = QStringLiteral("no pseudo-terminal"), false);
#endif
    }
    // What the channel's port is set to open.
    QString device() const
    {
#ifdef Q_OS_WIN
        return m_pair->first();
#else
        return m_cable->device();
#endif
    }
    bool write(const QByteArray &bytes)
    {
#ifdef Q_OS_WIN
        return m_far.Output(bytes);
#else
        return m_cable->write(bytes);
#endif
    }
    bool pull()
    {
#ifdef Q_OS_WIN
        return m_pair->pull();
#else
        return m_cable->pull();
#endif
    }
    bool plugIn()
    {
#ifdef Q_OS_WIN
        QString why;
        m_far.setPortOpen(false);
        return m_pair->plugIn() && openFar(&why);
#else
        return m_cable->plugIn();
#endif
    }

private:
#ifdef Q_OS_WIN
    bool openFar(QString *why)
    {
        const QString second = m_pair->second();
        m_far.setDeviceResolver([second](int) { return second; });
        if (m_far.setPortOpen(true))
            return true;
        *why = m_far.errorString();
        return false;
    }
    std::unique_ptr<WinePtyPair> m_pair;
    MSComm m_far;
#else
    std::unique_ptr<PtyCable> m_cable;
#endif
};
}

class TestChannelEngine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void capturesByteForByte_data();
    void capturesByteForByte();
    void comesBackAfterThePull();
    void fullDisk_data();
    void fullDisk();
    void unattendedOpenWaitsForTheDevice();

private:
    QString dayFile() const { return m_folder + QLatin1Char('/') + kStamp + QStringLiteral(".txt"); }
    // A channel 1 on the far end's device, capturing into the day file.
    void makeEngine();

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    std::unique_ptr<FarEnd> m_far;
    std::unique_ptr<CaptureLog> m_capture;
    std::unique_ptr<MSComm> m_port;
    LinkState m_link;
    std::unique_ptr<ChannelEngine> m_engine;
};

void TestChannelEngine::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_folder = m_dir->filePath(QStringLiteral("c"));
    QVERIFY(QDir().mkpath(m_folder));
    m_far = std::make_unique<FarEnd>();
    if (QString why; !m_far->start(m_dir->path(), &why))
        QSKIP(qPrintable(QStringLiteral("a serial line to capture from: ") + why));
    m_capture = std::make_unique<CaptureLog>(m_folder);
    m_capture->setFileName(kStamp);
}

void TestChannelEngine::makeEngine()
{
    m_port = std::make_unique<MSComm>();
    const QString device = m_far->device();
    m_port->setDeviceResolver([device](int) { return device; });
    m_link = LinkState();
    m_engine = std::make_unique<ChannelEngine>(*m_port, m_link, m_capture.get());
}

void TestChannelEngine::cleanup()
{
    m_engine.reset();
    m_port.reset();
    m_capture.reset();
    m_far.reset();
    m_dir.reset();
}

void TestChannelEngine::capturesByteForByte_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    for (const auto &[name, records] : sampleRecords())
        QTest::newRow(name) << records;
}

void TestChannelEngine::capturesByteForByte()
{
    QFETCH(QList<QByteArray>, records);
    QVERIFY(m_capture->ensureDayFile(kStamp));
    makeEngine();
    QSignalSpy received(m_engine.get(), &ChannelEngine::received);
    QCOMPARE(m_engine->openByClick(), ChannelEngine::OpenResult::Open);
    QVERIFY(m_engine->PortIsOpen);
    // Event-driven: every chunk is handed out, and captured, as it comes.
    QVERIFY(m_engine->setMode(0));

    QByteArray expected;
    for (const QByteArray &record : records) {
        // One record at a time, as a phone system prints them: each is a chunk of its own.
        QVERIFY(m_far->write(record));
        expected += record + "\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile()), expected, kWaitMs);
    }
    QCOMPARE(received.size(), records.size());
    for (const QList<QVariant> &chunk : received)
        QCOMPARE(chunk.at(1).value<CaptureLog::Chunk>(), CaptureLog::Chunk::Written);
    QCOMPARE(m_link.EventText, QString(LinkState::kReceive));

    QVERIFY(m_engine->close());
    QVERIFY(!m_port->PortOpen());
    QVERIFY(m_link.StopPolling);
}

void TestChannelEngine::comesBackAfterThePull()
{
    QVERIFY(m_capture->ensureDayFile(kStamp));
    makeEngine();
    QSignalSpy events(m_engine.get(), &ChannelEngine::portEvent);
    QCOMPARE(m_engine->openByClick(), ChannelEngine::OpenResult::Open);
    QVERIFY(m_engine->setMode(0));
    QVERIFY(m_far->write("before"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile()), QByteArray("before\r\n"), kWaitMs);

    QVERIFY(m_far->pull());
    QTRY_VERIFY_WITH_TIMEOUT(m_port->deviceRemoved(), kWaitMs);
    QCOMPARE(events.constLast().constFirst().toInt(), int(MSComm::ErDeviceRemoved));
    QVERIFY(!m_link.ErrorText.isEmpty());
    // Nobody answers anything: the engine tries the device again by itself.
    QVERIFY(m_port->reconnecting());

    QVERIFY(m_far->plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(m_port->PortOpen(), kWaitMs);
    QCOMPARE(events.constLast().constFirst().toInt(), int(MSComm::EvDeviceReconnected));
    QVERIFY(m_engine->PortIsOpen);
    QVERIFY(m_far->write("after"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile()), QByteArray("before\r\nafter\r\n"), kWaitMs);
}

void TestChannelEngine::fullDisk_data()
{
    QTest::addColumn<bool>("diskFrees"); // room again before the end, or only a rescue at the end
    QTest::newRow("room again: written in order") << true;
    QTest::newRow("still full at the end: rescued") << false;
}

void TestChannelEngine::fullDisk()
{
    QFETCH(bool, diskFrees);
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("a full disk: needs /dev/full");
    // The day file is a disk that takes no more bytes.
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), dayFile()));
    makeEngine();
    QSignalSpy received(m_engine.get(), &ChannelEngine::received);
    QCOMPARE(m_engine->openByClick(), ChannelEngine::OpenResult::Open);
    QVERIFY(m_engine->setMode(0));
    QVERIFY(m_far->write("call one"));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 1, kWaitMs);
    QCOMPARE(received.constFirst().at(1).value<CaptureLog::Chunk>(), CaptureLog::Chunk::Held);
    QVERIFY(m_far->write("call two"));
    QTRY_COMPARE_WITH_TIMEOUT(received.size(), 2, kWaitMs);
    QCOMPARE(m_capture->pendingBytes(), qint64(sizeof("call one\r\n") - 1) * 2);

    if (diskFrees) {
        QVERIFY(QFile::remove(dayFile()));
        QVERIFY(m_capture->ensureDayFile(kStamp));
        m_capture->tick();
        QCOMPARE(fileBytes(dayFile()), QByteArray("call one\r\ncall two\r\n"));
        QCOMPARE(m_capture->pendingBytes(), 0);
        return;
    }
    const QString rescueFolder = m_dir->filePath(QStringLiteral("rescue"));
    const CaptureLog::Rescue rescue = m_capture->finish(rescueFolder);
    QCOMPARE(rescue.bytes, qint64(sizeof("call one\r\ncall two\r\n") - 1));
    QVERIFY2(!rescue.path.isEmpty(), qPrintable(rescue.error));
    QCOMPARE(fileBytes(rescue.path), QByteArray("call one\r\ncall two\r\n"));
}

void TestChannelEngine::unattendedOpenWaitsForTheDevice()
{
    QVERIFY(m_capture->ensureDayFile(kStamp));
    QVERIFY(m_far->pull());
    makeEngine();
    QSignalSpy status(m_engine.get(), &ChannelEngine::statusChanged);
    QSignalSpy opened(m_engine.get(), &ChannelEngine::openedUnattended);
    m_engine->openUnattended();
    // Nobody at the desk: said for the status line, and tried again.
    QVERIFY(!m_engine->PortIsOpen);
    QVERIFY(m_engine->retrying());
    QCOMPARE(status.size(), 1);
    QVERIFY(!status.constFirst().constFirst().toString().isEmpty());

    QVERIFY(m_far->plugIn());
    QVERIFY(opened.wait(kWaitMs));
    QVERIFY(m_engine->PortIsOpen);
    QVERIFY(!m_engine->retrying());
    QVERIFY(m_engine->setMode(0));
    QVERIFY(m_far->write("first call"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(dayFile()), QByteArray("first call\r\n"), kWaitMs);
}

QTEST_GUILESS_MAIN(TestChannelEngine)
#include "tst_channelengine.moc"
