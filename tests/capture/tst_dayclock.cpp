#include "dayclock.h"
#include "testenvironment.h"

#include <QTest>

class tst_DayClock : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void texts_data();
    void texts();
    void dayStamp_data();
    void dayStamp();
    void systemClockIsNow();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void tst_DayClock::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void tst_DayClock::texts_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<QString>("clock");
    QTest::addColumn<QString>("time");

    QTest::newRow("padded single digits") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))
                                          << "010226/03:04:05" << "03:04:05";
    QTest::newRow("afternoon is 24h") << QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59))
                                      << "123125/23:59:59" << "23:59:59";
    QTest::newRow("midnight") << QDateTime(QDate(2024, 2, 29), QTime(0, 0, 0)) << "022924/00:00:00"
                              << "00:00:00";
    QTest::newRow("year 2000 is 00") << QDateTime(QDate(2000, 7, 14), QTime(12, 0, 1))
                                     << "071400/12:00:01" << "12:00:01";
    QTest::newRow("every field its own digits") << QDateTime(QDate(1987, 11, 28), QTime(16, 35, 49))
                                                << "112887/16:35:49" << "16:35:49";
    QTest::newRow("a year past 2099") << QDateTime(QDate(2104, 6, 30), QTime(9, 8, 7)) << "063004/09:08:07"
                                      << "09:08:07";
}

void tst_DayClock::texts()
{
    QFETCH(QDateTime, when);
    QFETCH(QString, clock);
    QFETCH(QString, time);
    QCOMPARE(DayClock::clockText(when), clock);
    QCOMPARE(DayClock::clockText(when).size(), 15);
    QCOMPARE(DayClock::timeText(when), time);
}

void tst_DayClock::dayStamp_data()
{
    QTest::addColumn<QString>("clockText");
    QTest::addColumn<QString>("stamp");

    QTest::newRow("clock text") << "010226/03:04:05" << "010226";
    QTest::newRow("start caption before the first tick") << "Time" << "Time";
    QTest::newRow("blanks trimmed") << " 0102 /03:04:05" << "0102";
    QTest::newRow("empty") << "" << "";
}

void tst_DayClock::dayStamp()
{
    QFETCH(QString, clockText);
    QFETCH(QString, stamp);
    QCOMPARE(DayClock::dayStamp(clockText), stamp);
}

void tst_DayClock::systemClockIsNow()
{
    const DayClock::Source clock = DayClock::systemClock();
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = clock();
    const QDateTime after = QDateTime::currentDateTime();
    QVERIFY(now.isValid());
    QVERIFY(before <= now && now <= after);
}

QTEST_GUILESS_MAIN(tst_DayClock)
#include "tst_dayclock.moc"
