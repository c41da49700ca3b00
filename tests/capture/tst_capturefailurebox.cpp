// When a failing capture brings a box: once per fault, once more for the first
// loss, one box at a time.
#include "capturefailurebox.h"

#include <QTest>

namespace {
struct Step
{
    enum Kind { Fail, Close } kind = Fail;
    qint64 faults = 0;  // with Fail: the capture's counts after the failed chunk
    qint64 dropped = 0;
    bool box = false;   // Fail: a box opens; Close: looked at again
};
Step fail(qint64 faults, qint64 dropped, bool box) { return { .kind = Step::Fail, .faults = faults, .dropped = dropped, .box = box }; }
Step close(bool again) { return { .kind = Step::Close, .box = again }; }
}
Q_DECLARE_METATYPE(QList<Step>)

class tst_CaptureFailureBox : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void steps_data();
    void steps();
};

void tst_CaptureFailureBox::steps_data()
{
    QTest::addColumn<QList<Step>>("steps");
    QTest::newRow("first fault") << QList<Step> { fail(1, 0, true) };
    QTest::newRow("the same fault again is quiet") << QList<Step> { fail(1, 0, true), close(false), fail(1, 0, false) };
    QTest::newRow("a new fault after a write worked")
        << QList<Step> { fail(1, 0, true), close(false), fail(2, 0, true) };
    QTest::newRow("the first loss is said once more")
        << QList<Step> { fail(1, 0, true), close(false), fail(1, 3, true), close(false), fail(1, 5, false) };
    QTest::newRow("a loss in a later fault is said again")
        << QList<Step> { fail(1, 3, true), close(false), fail(2, 4, true), close(false), fail(2, 6, false) };
    QTest::newRow("a new fault while the box is open waits for it")
        << QList<Step> { fail(1, 0, true), fail(2, 0, false), close(true), fail(2, 0, true), close(false) };
    QTest::newRow("a loss while the box is open waits for it")
        << QList<Step> { fail(1, 0, true), fail(1, 2, false), close(true), fail(1, 2, true) };
    QTest::newRow("nothing new while it was open")
        << QList<Step> { fail(1, 0, true), fail(1, 0, false), close(false), fail(1, 0, false) };
}

void tst_CaptureFailureBox::steps()
{
    QFETCH(QList<Step>, steps);
    CaptureFailureBox box;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps.at(i);
        const QByteArray where = "step " + QByteArray::number(i + 1);
        if (step.kind == Step::Fail) {
            const bool wasOpen = box.isOpen();
            QVERIFY2(box.opens(step.faults, step.dropped) == step.box, where.constData());
            QVERIFY2(box.isOpen() == (wasOpen || step.box), where.constData());
        } else {
            QVERIFY2(box.closed() == step.box, where.constData());
            QVERIFY2(!box.isOpen(), where.constData());
        }
    }
}

QTEST_GUILESS_MAIN(tst_CaptureFailureBox)
#include "tst_capturefailurebox.moc"
