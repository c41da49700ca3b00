// The built tarvel-capture as a process, with no display and no session bus: records byte
// for byte under their day (midnight crossed under faketime), a pulled and returned device,
// a full disk held and rescued, a stop signal with bytes in flight, a bad store said with its
// file and key, one service per place, a device another program holds waited for, and what
// --status tells a site's monitoring.
#include "ptycable.h"
#include "samplerecords.h"
#include "serviceprocess.h"
#include "testfiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
constexpr int kWaitMs = 30000; // a sanitizer build on a busy machine; a due line comes far sooner

QString dayStamp(const QDate &day)
{
    return day.toString(QStringLiteral("MMddyy"));
}

}

class TestCaptureService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void capturesByteForByte_data();
    void capturesByteForByte();
    void crossesMidnight();
    void comesBackAfterThePull();
    void fullDiskHeldAndRescued();
    void stopLosesNothingInFlight();
    void badStoreSaidWithFileAndKey_data();
    void badStoreSaidWithFileAndKey();
    void onePerPlace();
    void waitsForADeviceHeldElsewhere();
    void statusWhenNothingRuns();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PtyCable> m_cable;
    std::unique_ptr<ServiceProcess> m_service;
};

void TestCaptureService::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_cable = std::make_unique<PtyCable>(m_dir->filePath(QStringLiteral("phone")));
    if (!m_cable->isValid())
        QSKIP("no pseudo-terminal");
    m_service = std::make_unique<ServiceProcess>(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("service")));
    QVERIFY(m_service->writeStore(m_cable->device()));
}

void TestCaptureService::cleanup()
{
    m_service.reset();
    m_cable.reset();
    m_dir.reset();
}

void TestCaptureService::capturesByteForByte_data()
{
    QTest::addColumn<QList<QByteArray>>("records");
    for (const auto &[name, records] : sampleRecords())
        QTest::newRow(name) << records;
}

void TestCaptureService::capturesByteForByte()
{
    QFETCH(QList<QByteArray>, records);
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QByteArray expected;
    for (const QByteArray &record : records) {
        QVERIFY(m_cable->write(record));
        expected += record + "\r\n";
        QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), expected, kWaitMs);
    }
    // What the panel would show, for a site's monitoring: the day file's count; 0 while capturing.
    QTRY_VERIFY_WITH_TIMEOUT(m_service->status().second.contains(QStringLiteral(" records, %1 bytes").arg(expected.size())),
                             kWaitMs);
    const auto [code, text] = m_service->status();
    QCOMPARE(code, 0);
    QVERIFY2(text.startsWith(QStringLiteral("Capturing into ") + dayStamp(QDate::currentDate())), qPrintable(text));
    QCOMPARE(m_service->stop(), 0);
    QVERIFY(m_service->log().contains(QStringLiteral("Stopped; everything received is in the day files")));
}

void TestCaptureService::crossesMidnight()
{
    const QString faketime = QStandardPaths::findExecutable(QStringLiteral("faketime"));
    if (faketime.isEmpty())
        QSKIP("midnight on a clock of the test's own: needs faketime");
    // Two seconds before midnight; the fake clock runs on at the real pace.
    const QDate day(2027, 1, 2);
    m_service->start({ faketime, QStringLiteral("2027-01-02 23:59:58") });
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("before midnight"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile(day)), QByteArray("before midnight\r\n"), kWaitMs);
    QVERIFY2(m_service->waitForLog(QStringLiteral("A new day: the day file is 010327.txt")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("after midnight"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile(day.addDays(1))), QByteArray("after midnight\r\n"), kWaitMs);
    QCOMPARE(fileBytes(m_service->dayFile(day)), QByteArray("before midnight\r\n"));
}

void TestCaptureService::comesBackAfterThePull()
{
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("before"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("before\r\n"), kWaitMs);
    QVERIFY(m_cable->pull());
    QVERIFY2(m_service->waitForLog(QStringLiteral("Device Removed: ")), qPrintable(m_service->log()));
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 1, kWaitMs);
    QVERIFY(m_cable->plugIn());
    QVERIFY2(m_service->waitForLog(QStringLiteral("Device Reconnected")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("after"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("before\r\nafter\r\n"), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 0, kWaitMs);
}

void TestCaptureService::fullDiskHeldAndRescued()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("a full disk: needs /dev/full");
    // Today's day file is a disk that takes no more bytes.
    QVERIFY(QDir().mkpath(m_service->capture()));
    QVERIFY(QFile::link(QStringLiteral("/dev/full"), m_service->dayFile()));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("call one"));
    QVERIFY2(m_service->waitForLog(QStringLiteral("Holding")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("call two"));
    QTRY_VERIFY_WITH_TIMEOUT(m_service->status().second.contains(QStringLiteral("20 bytes")), kWaitMs);
    QCOMPARE(m_service->stop(), 0);
    // Nobody there at the end: the held records went to a rescue file beside the store.
    const QString rescue = m_dir->filePath(QStringLiteral("service/rescue"));
    const QStringList files = QDir(rescue).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QCOMPARE(fileBytes(rescue + QLatin1Char('/') + files.constFirst()), QByteArray("call one\r\ncall two\r\n"));
    QVERIFY2(m_service->log().contains(files.constFirst()), qPrintable(m_service->log()));
}

void TestCaptureService::stopLosesNothingInFlight()
{
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    // Sent, and the stop right behind it: whatever chunks the bytes make, they all land.
    QByteArray sent;
    for (int i = 0; i < 200; ++i) {
        const QByteArray record = "record " + QByteArray::number(i) + " 0812345678 00:01:00;";
        QVERIFY(m_cable->write(record));
        sent += record;
    }
    QCOMPARE(m_service->stop(), 0);
    QCOMPARE(withoutRecordBreaks(fileBytes(m_service->dayFile())), sent);
}

void TestCaptureService::badStoreSaidWithFileAndKey_data()
{
    QTest::addColumn<QByteArray>("store");
    QTest::addColumn<QString>("said");
    QTest::newRow("settings") << QByteArray("[Channel1]\nSettings=fast\n") << QStringLiteral("[Channel1] Settings: ");
    QTest::newRow("handshaking") << QByteArray("[Channel1]\nHandshaking=lots\n") << QStringLiteral("[Channel1] Handshaking: ");
    QTest::newRow("alarm minutes") << QByteArray("[Channel1]\nAlarmMinutes=soon\n") << QStringLiteral("Channel1/AlarmMinutes");
}

void TestCaptureService::badStoreSaidWithFileAndKey()
{
    QFETCH(QByteArray, store);
    QFETCH(QString, said);
    QVERIFY(m_service->writeStore(m_cable->device(), store));
    m_service->start();
    // Said with the file it is in, and the capture goes on with the default.
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY2(m_service->log().contains(QStringLiteral("In ") + m_service->store() + QStringLiteral(", ") + said),
             qPrintable(m_service->log()));
    QVERIFY(m_cable->write("still captured"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("still captured\r\n"), kWaitMs);
}

void TestCaptureService::onePerPlace()
{
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    ServiceProcess second(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("service")));
    second.start();
    QVERIFY(second.process().waitForFinished(kWaitMs));
    QCOMPARE(second.process().exitCode(), 1);
    QVERIFY2(second.log().contains(QStringLiteral("Another capture service runs from")), qPrintable(second.log()));
    // The first goes on as if nothing happened.
    QVERIFY(m_cable->write("kept"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("kept\r\n"), kWaitMs);
}

void TestCaptureService::waitsForADeviceHeldElsewhere()
{
    // Another program has the device: here a capture of another place, as the window would.
    ServiceProcess holder(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("holder")));
    QVERIFY(holder.writeStore(m_cable->device()));
    holder.start();
    QVERIFY2(holder.waitForLog(QStringLiteral("is open; capturing")), qPrintable(holder.log()));
    m_service->start();
    QVERIFY2(m_service->waitForLog(QStringLiteral("it is busy, open in tarvel-capture (process %1); trying again every 2 s").arg(holder.process().processId())), qPrintable(m_service->log()));
    QCOMPARE(m_service->status().first, 1);
    QCOMPARE(holder.stop(), 0);
    // Let go: taken within a retry, and capturing.
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
    QVERIFY(m_cable->write("after the holder"));
    QTRY_COMPARE_WITH_TIMEOUT(fileBytes(m_service->dayFile()), QByteArray("after the holder\r\n"), kWaitMs);
}

void TestCaptureService::statusWhenNothingRuns()
{
    const auto [code, text] = m_service->status();
    QCOMPARE(code, 3);
    QVERIFY2(text.startsWith(QStringLiteral("The capture service is not running")), qPrintable(text));
}

QTEST_GUILESS_MAIN(TestCaptureService)
#include "tst_captureservice.moc"
