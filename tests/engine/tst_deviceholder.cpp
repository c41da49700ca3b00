// Which channel holds a device: two names can lead to one device, network
// addresses are not devices anyone holds.
#include "deviceholder.h"
#include "mscomm.h"

#include "ptypair.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class TestDeviceHolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void heldBy_data();
    void heldBy();
};

void TestDeviceHolder::heldBy_data()
{
    QTest::addColumn<QString>("device"); // %pty: the holder's pty, %link: a link to it, %other: another pty
    QTest::addColumn<bool>("holderOpen");
    QTest::addColumn<bool>("held");
    QTest::newRow("same path") << "%pty" << true << true;
    QTest::newRow("a link to it") << "%link" << true << true;
    QTest::newRow("holder closed") << "%pty" << false << false;
    QTest::newRow("another device") << "%other" << true << false;
    QTest::newRow("network address") << "tcp://127.0.0.1:2000" << true << false;
}

void TestDeviceHolder::heldBy()
{
    QFETCH(QString, device);
    QFETCH(bool, holderOpen);
    QFETCH(bool, held);
    PtyPair pty;
    PtyPair other;
    QTemporaryDir dir;
    QVERIFY(pty.isValid() && other.isValid() && dir.isValid());
    const QString link = dir.path() + QStringLiteral("/by-id");
    QVERIFY(QFile::link(pty.slavePath(), link));
    device.replace(QStringLiteral("%pty"), pty.slavePath())
        .replace(QStringLiteral("%link"), link)
        .replace(QStringLiteral("%other"), other.slavePath());

    MSComm holder;
    holder.setDeviceResolver([&](int) { return pty.slavePath(); });
    if (holderOpen)
        QVERIFY2(holder.setPortOpen(true), qPrintable(holder.errorString()));
    const QString text = DeviceHolder::heldBy(3, device, holder, QStringLiteral("Connect to Printer"));
    if (held)
        QCOMPARE(text, QStringLiteral("Com3 (%1) is already open in Connect to Printer")
                           .arg(QFileInfo(pty.slavePath()).canonicalFilePath()));
    else
        QCOMPARE(text, QString());
}

QTEST_GUILESS_MAIN(TestDeviceHolder)
#include "tst_deviceholder.moc"
