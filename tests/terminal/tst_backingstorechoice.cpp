/*
 * Runs BackingStoreChoice::apply() against different starting states of QT_XCB_NO_MITSHM and
 * checks the environment it leaves behind. Each row sets or clears the variable itself before the
 * call, so no row depends on what an earlier one left.
 */
#include "backingstorechoice.h"

#include <QTest>

// The program turns Qt's shared-memory backing store off unless the user chose.
class tst_BackingStoreChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keepsTheUsersChoice_data()
    {
        QTest::addColumn<bool>("set");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<bool>("setAfter");
        QTest::addColumn<QByteArray>("after");
        QTest::newRow("unset") << false << QByteArray() << true << QByteArray("1");
        // A 0 has to end with the variable gone, not left at 0.
        QTest::newRow("shared memory asked for") << true << QByteArray("0") << false << QByteArray();
        QTest::newRow("set empty") << true << QByteArray("") << true << QByteArray("");
        QTest::newRow("already off") << true << QByteArray("1") << true << QByteArray("1");
    }
    void keepsTheUsersChoice()
    {
        QFETCH(bool, set);
        QFETCH(QByteArray, before);
        QFETCH(bool, setAfter);
        QFETCH(QByteArray, after);
#ifdef Q_OS_WIN
        if (set && before.isEmpty())
            QSKIP("Windows has no empty environment variables: setting one empty removes it");
#endif
        if (set)
            qputenv("QT_XCB_NO_MITSHM", before);
        else
            qunsetenv("QT_XCB_NO_MITSHM");
        BackingStoreChoice::apply();
        // qgetenv() gives an empty array both for a variable set empty and for one that is not
        // set, so this check tells them apart.
        QCOMPARE(qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"), setAfter);
        QCOMPARE(qgetenv("QT_XCB_NO_MITSHM"), after);
    }
};

QTEST_GUILESS_MAIN(tst_BackingStoreChoice)
#include "tst_backingstorechoice.moc"
