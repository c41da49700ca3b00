#include "secondticker.h"

#include <QSignalSpy>
#include <QTest>

// The second's tick comes just after the clock's second turns, whatever the moment
// it was started at, and is armed again from the clock at each tick.
class tst_SecondTicker : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void armedForTheTurn_data();
    void armedForTheTurn();
    void armedAgainFromTheClock();
};

namespace {
QDateTime at(int msec)
{
    return QDateTime(QDate(2026, 12, 22), QTime(9, 15, 30, msec));
}
}

void tst_SecondTicker::armedForTheTurn_data()
{
    QTest::addColumn<int>("msec");
    QTest::newRow("on the turn") << 0;
    QTest::newRow("mid-second") << 500;
    QTest::newRow("just before the turn") << 999;
}

void tst_SecondTicker::armedForTheTurn()
{
    QFETCH(int, msec);
    SecondTicker ticker([msec] { return at(msec); });
    ticker.start();
    QVERIFY(ticker.isActive());
    // Remaining time is read back in whole milliseconds, a little after arming.
    const int expected = 1000 - msec + 3;
    QVERIFY2(ticker.remaining() <= expected && ticker.remaining() >= expected - 20,
             qPrintable(QString::number(ticker.remaining())));
}

void tst_SecondTicker::armedAgainFromTheClock()
{
    int msec = 990;
    SecondTicker ticker([&msec] { return at(msec); });
    QSignalSpy ticks(&ticker, &SecondTicker::tick);
    ticker.start();
    msec = 400; // where the clock stands when the tick comes
    QVERIFY(ticks.wait(2000));
    QCOMPARE(ticks.count(), 1);
    QVERIFY(ticker.isActive());
    QVERIFY2(ticker.remaining() <= 603 && ticker.remaining() >= 583, qPrintable(QString::number(ticker.remaining())));
}

QTEST_GUILESS_MAIN(tst_SecondTicker)
#include "tst_secondticker.moc"
