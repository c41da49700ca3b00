// Where the box's view goes: following the end, held where the user scrolled, and
// the caret's requests to be brought into view.
#include "viewfollow.h"

#include <QTest>

using Request = ViewFollow::CaretRequest;
Q_DECLARE_METATYPE(ViewFollow::CaretRequest)

class TestViewFollow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void caretRequests_data();
    void caretRequests();
    void caretStaysInViewUntilSomethingMoves();
    void heldAnchorFollowsEditsBeforeIt_data();
    void heldAnchorFollowsEditsBeforeIt();
    void topShowing_data();
    void topShowing();
};

void TestViewFollow::caretRequests_data()
{
    QTest::addColumn<bool>("held");      // the user scrolled the view away from the bottom
    QTest::addColumn<QList<bool>>("moves"); // caret moves, true for the user's own
    QTest::addColumn<Request>("request");
    QTest::addColumn<bool>("bringsView");

    QTest::newRow("nothing asked") << false << QList<bool>{} << Request::None << false;
    QTest::newRow("new data, following") << false << QList<bool>{ false } << Request::ForData << true;
    QTest::newRow("new data, held") << true << QList<bool>{ false } << Request::ForData << false;
    QTest::newRow("the user's move, held") << true << QList<bool>{ true } << Request::ForUser << true;
    // The last move decides: data that sends the caret to the end after a key.
    QTest::newRow("the user's move, then data, held") << true << QList<bool>{ true, false } << Request::ForData << false;
    QTest::newRow("data, then the user's move, held") << true << QList<bool>{ false, true } << Request::ForUser << true;
}

void TestViewFollow::caretRequests()
{
    QFETCH(bool, held);
    QFETCH(QList<bool>, moves);
    QFETCH(Request, request);
    QFETCH(bool, bringsView);

    ViewFollow follow;
    follow.viewMoved(!held, 0);
    QCOMPARE(follow.holding(), held);
    for (bool byUser : moves)
        follow.caretMoved(byUser);
    QCOMPARE(follow.caretInView(), false);
    const Request taken = follow.takeCaretRequest();
    QCOMPARE(taken, request);
    QCOMPARE(follow.bringsView(taken), bringsView);
    QCOMPARE(follow.takeCaretRequest(), Request::None); // done once
    QCOMPARE(follow.caretInView(), request != Request::None);
}

void TestViewFollow::caretStaysInViewUntilSomethingMoves()
{
    ViewFollow follow;
    QVERIFY(!follow.caretInView()); // never placed yet
    follow.caretMoved(false);
    follow.takeCaretRequest();
    QVERIFY(follow.caretInView());
    follow.caretMayHaveLeftView(); // an edit or the user's scroll
    QVERIFY(!follow.caretInView());
    QCOMPARE(follow.takeCaretRequest(), Request::None);
    // A request still waiting is kept through an edit.
    follow.caretMoved(true);
    follow.caretMayHaveLeftView();
    QCOMPARE(follow.takeCaretRequest(), Request::ForUser);
}

void TestViewFollow::heldAnchorFollowsEditsBeforeIt_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("anchor"); // -1: the view need not be placed again

    // The view holds the text from position 100 on.
    QTest::newRow("the head trimmed") << 0 << 40 << 0 << 60;
    QTest::newRow("text inserted before") << 10 << 0 << 5 << 105;
    QTest::newRow("an edit across the anchor") << 90 << 20 << 3 << 93;
    QTest::newRow("an edit after the anchor") << 150 << 5 << 0 << -1;
    QTest::newRow("an edit at the anchor") << 100 << 0 << 4 << -1;
}

void TestViewFollow::heldAnchorFollowsEditsBeforeIt()
{
    QFETCH(int, position);
    QFETCH(int, removed);
    QFETCH(int, inserted);
    QFETCH(int, anchor);

    ViewFollow follow;
    follow.viewMoved(false, 100);
    follow.edited(position, removed, inserted);
    QCOMPARE(follow.takeAnchorMoved(), anchor >= 0);
    QCOMPARE(follow.anchor(), anchor >= 0 ? anchor : 100);
    QVERIFY(!follow.takeAnchorMoved());
    // Following the end, edits do not place the view.
    follow.resume();
    follow.edited(0, 10, 0);
    QVERIFY(!follow.takeAnchorMoved());
}

void TestViewFollow::topShowing_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("topAfter"); // of a view 8 rows high

    QTest::newRow("in view") << 12 << 10 << 10;
    QTest::newRow("the bottom row") << 17 << 10 << 10;
    QTest::newRow("just below") << 18 << 10 << 11;
    QTest::newRow("far below") << 90 << 10 << 83;
    QTest::newRow("above") << 3 << 10 << 3;
}

void TestViewFollow::topShowing()
{
    QFETCH(int, row);
    QFETCH(int, top);
    QFETCH(int, topAfter);
    QCOMPARE(ViewFollow::topShowing(row, top, 8), topAfter);
}

QTEST_APPLESS_MAIN(TestViewFollow)
#include "tst_viewfollow.moc"
