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
    QTest::addColumn<QString>("named"); // how the text names the device; empty: not held
    QTest::newRow("same path") << "%pty" << true << "%pty";
    // What the user set first, then where it leads.
    QTest::newRow("a link to it") << "%link" << true << "%link -> %pty";
    QTest::newRow("holder closed") << "%pty" << false << "";
    QTest::newRow("another device") << "%other" << true << "";
    QTest::newRow("network address") << "tcp://127.0.0.1:2000" << true << "";
}

void TestDeviceHolder::heldBy()
{
    QFETCH(QString, device);
    QFETCH(bool, holderOpen);
    QFETCH(QString, named);
    PtyPair pty;
    PtyPair other;
    QTemporaryDir dir;
    QVERIFY(pty.isValid() && other.isValid() && dir.isValid());
    const QString link = dir.path() + QStringLiteral("/by-id");
    QVERIFY(QFile::link(pty.slavePath(), link));
    for (QString *text : { &device, &named })
        text->replace(QStringLiteral("%pty"), QFileInfo(pty.slavePath()).canonicalFilePath())
            .replace(QStringLiteral("%link"), link)
            .replace(QStringLiteral("%other"), other.slavePath());

    MSComm holder;
    holder.setDeviceResolver([&](int) { return pty.slavePath(); });
    if (holderOpen)
        QVERIFY2(holder.setPortOpen(true), qPrintable(holder.errorString()));
    const QString text = DeviceHolder::heldBy(3, device, holder, QStringLiteral("Connect to Printer"));
    if (named.isEmpty())
        QCOMPARE(text, QString());
    else
        QCOMPARE(text, QStringLiteral("Com3 (%1) is already open in Connect to Printer").arg(named));
}

QTEST_GUILESS_MAIN(TestDeviceHolder)
#include "tst_deviceholder.moc"
