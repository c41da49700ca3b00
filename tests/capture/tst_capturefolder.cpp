#include "capturefolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The default capture folder, and the user's own folder where it refuses new files.
class TestCaptureFolder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void preferredTakesNewFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString preferred = dir.filePath(QStringLiteral("c"));
        const CaptureFolder::Choice choice = CaptureFolder::choose(preferred, dir.filePath(QStringLiteral("docs")));
        QCOMPARE(choice.folder, preferred);
        QCOMPARE(choice.notice, QString());
        QVERIFY(QFileInfo(preferred).isDir());
        // The try leaves nothing behind, and the fallback is not made for nothing.
        QCOMPARE(QDir(preferred).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("docs"))));
    }

    void refusingFolderFallsBackAndSaysWhere()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // A file where the folder would be refuses every new file, for root too.
        const QString preferred = dir.filePath(QStringLiteral("c"));
        QFile blocker(preferred);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        const QString fallback = dir.filePath(QStringLiteral("Documents/tarvel"));
        const CaptureFolder::Choice choice = CaptureFolder::choose(preferred, fallback);
        QCOMPARE(choice.folder, fallback);
        QVERIFY(QFileInfo(fallback).isDir());
        QVERIFY2(choice.notice.contains(QDir::toNativeSeparators(preferred)), qPrintable(choice.notice));
        QVERIFY2(choice.notice.contains(QDir::toNativeSeparators(fallback)), qPrintable(choice.notice));
        QVERIFY2(choice.notice.startsWith(QStringLiteral("The day files cannot be created in ")), qPrintable(choice.notice));
    }

    void noFallbackKeepsThePreferredFolder()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString preferred = dir.filePath(QStringLiteral("data/tarvel"));
        const CaptureFolder::Choice choice = CaptureFolder::choose(preferred, QString());
        QCOMPARE(choice.folder, preferred);
        QCOMPARE(choice.notice, QString());
        QVERIFY(QFileInfo(preferred).isDir());
    }
};

QTEST_GUILESS_MAIN(TestCaptureFolder)
#include "tst_capturefolder.moc"
