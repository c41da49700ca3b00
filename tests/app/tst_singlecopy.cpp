#include "apptitle.h"
#include "settingsstore.h"
#include "singlecopy.h"
#include "testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The single-copy lock's file: where it lives, its name, and who may take it over.
class TestSingleCopy : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowsFileName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("the title") << appTitle() << QStringLiteral("Velmora _ ติดต่อทาง Serial Port");
        QTest::newRow("plain") << QStringLiteral("tarvel") << QStringLiteral("tarvel");
        QTest::newRow("every refused character") << QStringLiteral("a\\b/c:d*e?f\"g<h>i|j")
                                                 << QStringLiteral("a_b_c_d_e_f_g_h_i_j");
        QTest::newRow("control characters") << QStringLiteral("a\tb\x01") << QStringLiteral("a_b_");
        QTest::newRow("trailing dots and blanks") << QStringLiteral("name. . ") << QStringLiteral("name");
        QTest::newRow("device name") << QStringLiteral("CON") << QStringLiteral("_CON");
        QTest::newRow("device name with extension") << QStringLiteral("nul.txt") << QStringLiteral("_nul.txt");
        QTest::newRow("numbered device") << QStringLiteral("COM1") << QStringLiteral("_COM1");
        QTest::newRow("longer than a device") << QStringLiteral("COM10") << QStringLiteral("COM10");
        QTest::newRow("nothing left") << QStringLiteral("...") << QStringLiteral("_");
    }

    void windowsFileName()
    {
        QFETCH(QString, name);
        QTEST(SingleCopy::windowsFileName(name), "safe");
    }

    void lockLivesInTheUsersFolder()
    {
        TestEnvironment env;
        const QString lock = SingleCopy::lockFileFor(SettingsStore().fileName());
#ifdef Q_OS_WIN
        // Not beside the registry key the store is.
        const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY2(lock.startsWith(local + QStringLiteral("/tarvel/")), qPrintable(lock));
        QVERIFY2(!QFileInfo(lock).fileName().contains(QLatin1Char(':')), qPrintable(lock));
#else
        QCOMPARE(QFileInfo(lock).absolutePath(), QFileInfo(env.storeFile()).absolutePath());
#endif
        SingleCopy copy(SettingsStore().fileName());
        QVERIFY(copy.claim());
        QVERIFY2(QFileInfo::exists(lock), qPrintable(lock));
    }

    // What a copy that died leaves when the system has since given its process id
    // to the copy starting now: the lock names a live process of the same name.
    void lockNamingThisProcessIsTakenOver()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString store = dir.filePath(QStringLiteral("store.conf"));
        const QString path = SingleCopy::lockFileFor(store);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        {
            // A real lock's contents, written by this process elsewhere.
            QLockFile model(dir.filePath(QStringLiteral("model.lock")));
            QVERIFY(model.tryLock(0));
            QFile from(dir.filePath(QStringLiteral("model.lock")));
            QVERIFY(from.open(QIODevice::ReadOnly));
            QFile to(path);
            QVERIFY(to.open(QIODevice::WriteOnly));
            QVERIFY(to.write(from.readAll()) > 0);
        }
        SingleCopy copy(store);
        QVERIFY(copy.claim());
    }

    // A copy that holds its lock keeps the next one out, even one with its own id.
    void heldLockRefuses()
    {
#ifdef Q_OS_WIN
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString store = dir.filePath(QStringLiteral("store.conf"));
        SingleCopy first(store);
        QVERIFY(first.claim());
        SingleCopy second(store);
        QVERIFY(!second.claim());
#else
        QSKIP("Off Windows a lock naming this process is taken for one a dead copy left; "
              "tst_processes refuses a second copy from a process of its own");
#endif
    }
};

QTEST_GUILESS_MAIN(TestSingleCopy)
#include "tst_singlecopy.moc"
