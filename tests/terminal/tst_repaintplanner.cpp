// What the box paints again after each kind of change, worked out without a widget.
#include "repaintplanner.h"

#include <QTest>

#include <functional>

namespace {
using Plan = RepaintPlanner::Plan;
using View = RepaintPlanner::View;
using Steps = std::function<void(RepaintPlanner &)>;

// Ten characters a row, as a layout of fixed width would have them.
int rowOf(int position)
{
    return position / 10;
}

// 200 characters and the empty row after them, the caret at the end, shown, nothing
// selected.
View settled()
{
    View view;
    view.rows = 21;
    view.length = 200;
    view.caret = 200;
    view.caretShown = true;
    view.selFrom = view.selTo = 200;
    return view;
}

// A planner that has painted `before` once: the next plan starts from it.
RepaintPlanner paintedOnce(const View &before)
{
    RepaintPlanner planner;
    planner.take(before, rowOf);
    planner.painted(before.caret, before.caretShown, before.selFrom, before.selTo);
    return planner;
}

Plan rows(int first, int last)
{
    Plan plan;
    plan.firstRow = first;
    plan.lastRow = last;
    return plan;
}

Plan caret(int from, int to, Plan plan = Plan())
{
    plan.caret = true;
    plan.oldCaret = from;
    plan.newCaret = to;
    return plan;
}

Plan everything()
{
    Plan plan;
    plan.everything = true;
    return plan;
}
}

Q_DECLARE_METATYPE(RepaintPlanner::Plan)
Q_DECLARE_METATYPE(RepaintPlanner::View)
Q_DECLARE_METATYPE(Steps)

class TestRepaintPlanner : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstPaintIsWhole();
    void plans_data();
    void plans();
    void aRoundStartsAfresh();
    void oneRefreshWaitsAtATime();
};

void TestRepaintPlanner::firstPaintIsWhole()
{
    RepaintPlanner planner;
    QCOMPARE(planner.take(settled(), rowOf), everything());
}

void TestRepaintPlanner::plans_data()
{
    QTest::addColumn<View>("before"); // as the last paint showed it
    QTest::addColumn<Steps>("steps"); // what happened since
    QTest::addColumn<View>("now");
    QTest::addColumn<Plan>("plan");

    const View full = settled();
    auto with = [](View view, const std::function<void(View &)> &change) {
        change(view);
        return view;
    };
    const Steps nothing = [](RepaintPlanner &) {};
    const Steps appended = [](RepaintPlanner &p) { p.edited(200); };

    QTest::newRow("nothing changed") << full << nothing << full << Plan();
    QTest::newRow("a character onto the last row") << full << appended
                                                   << with(full, [](View &v) { v.length = v.caret = 201; })
                                                   << caret(200, 201, rows(20, 20));
    QTest::newRow("a record adds two rows")
        << full << appended << with(full, [](View &v) { v.rows = 23; v.length = v.caret = 215; }) << caret(200, 215, rows(20, 22));
    // Rows that held text before and hold none now are painted too.
    QTest::newRow("lines removed")
        << full << Steps([](RepaintPlanner &p) { p.edited(35); })
        << with(full, [](View &v) { v.rows = 13; v.length = 120; v.caret = v.selFrom = v.selTo = 35; })
        << caret(120, 35, rows(3, 20));
    QTest::newRow("an edit in the middle") << full << Steps([](RepaintPlanner &p) { p.edited(57); }) << full << rows(5, 20);
    QTest::newRow("an edit past a text that shrank") << full << Steps([](RepaintPlanner &p) { p.edited(500); }) << full
                                                     << rows(20, 20);
    QTest::newRow("the caret moved") << full << nothing << with(full, [](View &v) { v.caret = v.selFrom = v.selTo = 5; })
                                     << caret(200, 5);
    QTest::newRow("the caret blinked") << full << nothing << with(full, [](View &v) { v.caretShown = false; })
                                       << caret(200, 200);
    // A selection is painted whole, when it appears, changes or goes.
    QTest::newRow("a selection appears") << full << nothing << with(full, [](View &v) { v.selFrom = 10; }) << everything();
    const View selected = with(full, [](View &v) { v.selFrom = 10; });
    QTest::newRow("a selection goes") << selected << nothing << full << everything();
    QTest::newRow("the same selection") << selected << nothing << selected << Plan();
    QTest::newRow("colours changed") << full << Steps([](RepaintPlanner &p) { p.everythingChanged(); }) << full
                                     << everything();

    // The blank end line at the bottom of a full box: what scrolls in above it leaves
    // it as it was, as long as it is still the blank end.
    const View blankEnd = with(full, [](View &v) { v.blankEndAtBottom = true; });
    const View record = with(blankEnd, [](View &v) { v.rows = 22; v.length = v.caret = 210; });
    const Steps scrolledOver = [](RepaintPlanner &p) {
        p.edited(200);
        QVERIFY(p.scrolled([] { return true; }));
    };
    QTest::newRow("a record scrolls in above the blank end") << blankEnd << scrolledOver << record << caret(200, 210, rows(20, 20));
    QTest::newRow("the blank end got text after the scroll")
        << blankEnd << scrolledOver << with(record, [](View &v) { v.blankEndAtBottom = false; }) << caret(200, 210, rows(20, 21));
    QTest::newRow("no scroll: the bottom row is painted")
        << blankEnd << appended << record << caret(200, 210, rows(20, 21));
    QTest::newRow("the bottom was no blank end when painted")
        << full << Steps([](RepaintPlanner &p) {
               p.edited(200);
               QVERIFY(!p.scrolled([] { return true; }));
           })
        << record << caret(200, 210, rows(20, 21));
    QTest::newRow("a scroll that bared the blank end")
        << blankEnd << Steps([](RepaintPlanner &p) {
               p.edited(200);
               QVERIFY(!p.scrolled([] { return false; }));
           })
        << record << caret(200, 210, rows(20, 21));
}

void TestRepaintPlanner::plans()
{
    QFETCH(View, before);
    QFETCH(Steps, steps);
    QFETCH(View, now);
    QFETCH(Plan, plan);

    RepaintPlanner planner = paintedOnce(before);
    steps(planner);
    const Plan got = planner.take(now, rowOf);
    QCOMPARE(got.everything, plan.everything);
    QCOMPARE(got.rows(), plan.rows());
    if (plan.rows()) {
        QCOMPARE(got.firstRow, plan.firstRow);
        QCOMPARE(got.lastRow, plan.lastRow);
    }
    QCOMPARE(got.caret, plan.caret);
    if (plan.caret) {
        QCOMPARE(got.oldCaret, plan.oldCaret);
        QCOMPARE(got.newCaret, plan.newCaret);
    }
}

void TestRepaintPlanner::aRoundStartsAfresh()
{
    // What a plan covered is not planned again, and the next edit counts the rows
    // the last refresh saw.
    RepaintPlanner planner = paintedOnce(settled());
    planner.edited(57);
    View now = settled();
    now.rows = 30;
    QCOMPARE(planner.take(now, rowOf), rows(5, 29));
    QCOMPARE(planner.take(now, rowOf), Plan());
    planner.edited(245);
    now.rows = 25;
    now.length = 250;
    QCOMPARE(planner.take(now, rowOf), rows(24, 29));
}

void TestRepaintPlanner::oneRefreshWaitsAtATime()
{
    RepaintPlanner planner;
    QVERIFY(!planner.pending());
    QVERIFY(planner.frameDue());
    QCOMPARE(planner.schedule(), 0); // nothing painted yet: at once
    QVERIFY(planner.pending());
    QCOMPARE(planner.schedule(), -1); // on its way already
    planner.refreshStarted();
    QVERIFY(!planner.pending());
    const int delay = planner.schedule(); // milliseconds
    QVERIFY(delay == 0 || delay == int(RepaintPlanner::FrameInterval));
    QCOMPARE(planner.schedule(), -1);
}

QTEST_APPLESS_MAIN(TestRepaintPlanner)
#include "tst_repaintplanner.moc"
