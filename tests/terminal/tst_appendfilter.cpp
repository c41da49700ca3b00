#include "appendfilter.h"
#include "paintcounter.h"
#include "referencemodel.h"
#include "terminalbox.h"
#include "testenvironment.h"

#include <QScrollBar>
#include <QTest>

#include <memory>

namespace {
const QString BS = QStringLiteral("\b");
const QString CR = QStringLiteral("\r");
const QString LF = QStringLiteral("\n");

QString letters(int count, int seed = 0)
{
    QString s;
    s.reserve(count);
    for (int i = 0; i < count; ++i)
        s += QChar(u'a' + (i * 7 + seed) % 26);
    return s;
}

// Characters the random cases are made of: letters, the three filtered controls
// (backspace most often, since it reaches back into the box), other controls, Thai.
const char16_t Alphabet[] = { u'a', u'b', u'c', 8, 8, 8, 13, 13, 10, 10, 9, 27, 0, 7, 0x0e01, 0x0e34 };

// A small generator that is cheap to seed, so that every case has a seed of its own.
struct SplitMix
{
    explicit SplitMix(quint64 seed)
        : state(seed)
    {
    }
    quint32 bounded(int limit)
    {
        state += 0x9e3779b97f4a7c15ull;
        quint64 z = state;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return quint32((z ^ (z >> 31)) % quint64(limit));
    }
    quint64 state;
};

// A long text in a failure message: its length and the tail where appends happen.
QString shown(const QString &s)
{
    if (s.size() <= 120)
        return ReferenceModel::escaped(s);
    return QStringLiteral("(%1 characters) ...%2").arg(s.size()).arg(ReferenceModel::escaped(s.right(100)));
}

qsizetype firstDifference(const QString &a, const QString &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a.at(i) == b.at(i))
        ++i;
    return i;
}

QString randomText(SplitMix &random, int maxLength)
{
    const int length = int(random.bounded(maxLength + 1));
    QString s(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        s[i] = QChar(Alphabet[random.bounded(int(std::size(Alphabet)))]);
    return s;
}
}

class TestAppendFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void append_data();
    void append();
    void trim_data();
    void trim();
    void hugeBoxShrinksUnderTheCapInOneCall();
    void streamOfLargeChunksStaysBounded();
    void workingValuesFollowEachCall();
    void viewFollowsTheEnd();
    void idleCallWakesNothing();
    void matchesReferenceModel();

private:
    // Runs one call on both the box and the model, from the same box and selection.
    bool compareCase(TerminalBox &box, AppendFilter &filter, ReferenceModel::Box &model,
                     ReferenceModel::Filter &modelFilter, const QString &chunk, QString *why);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<TerminalBox> m_box;
};

void TestAppendFilter::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_box = std::make_unique<TerminalBox>();
    m_box->resize(500, 130);
    m_box->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_box.get()));
}

void TestAppendFilter::append_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("selStart"); // a selection the user left, -1 for none
    QTest::addColumn<int>("selLength");
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("shown"); // the chunk as the filter leaves it

    const QString none;
    QTest::newRow("CR LF is one break") << none << -1 << 0 << "A" + CR + LF + "B" << "A\r\nB" << "A\r\nB";
    QTest::newRow("lone LF is dropped") << none << -1 << 0 << "A" + LF + "B" << "AB" << "AB";
    QTest::newRow("lone CR is a break") << none << -1 << 0 << "A" + CR + "B" << "A\r\nB" << "A\r\nB";
    QTest::newRow("LF CR is one break") << none << -1 << 0 << LF + CR << "\r\n" << "\r\n";
    QTest::newRow("CR CR is two breaks") << none << -1 << 0 << CR + CR << "\r\n\r\n" << "\r\n\r\n";
    QTest::newRow("BS inside the chunk") << none << -1 << 0 << "ABC" + BS + "D" << "ABD" << "ABD";
    QTest::newRow("BS at the head erases the box's last") << "xyz" << -1 << 0 << BS + "Q" << "xyQ" << "Q";
    QTest::newRow("two BS at the head erase one") << "xyz" << -1 << 0 << BS + BS + "Q" << "xyQ" << "Q";
    QTest::newRow("BS reaches the head after erasing") << "xyz" << -1 << 0 << "a" + BS + BS + "b" << "xyb" << "b";
    QTest::newRow("BS blank BS") << "xyz" << -1 << 0 << BS + " " + BS << "xy" << "";
    QTest::newRow("BS after a break leaves its CR") << "ab\r\n" << -1 << 0 << BS << "ab\r" << "";
    QTest::newRow("BS erases a CR of the chunk") << none << -1 << 0 << "x" + CR + BS << "x" << "x";
    QTest::newRow("BS erases an LF of the chunk") << "q" << -1 << 0 << "a" + CR + LF + BS << "qa\r\n" << "a\r\n";
    QTest::newRow("BS on an empty box") << none << -1 << 0 << BS + "Q" << "Q" << "Q";
    QTest::newRow("empty chunk") << "abc" << -1 << 0 << none << "abc" << "";
    QTest::newRow("other controls pass") << "a" << -1 << 0 << QStringLiteral("\t\x1b\a") + QChar(0) << QStringLiteral("a\t\x1b\a") + QChar(0)
                                         << QStringLiteral("\t\x1b\a") + QChar(0);
    QTest::newRow("LF then CR completes nothing in the box") << "ab\r" << -1 << 0 << LF + "x" << "ab\rx" << "x";
    QTest::newRow("Thai passes") << "k" << -1 << 0 << QStringLiteral("สวัสดี") << QStringLiteral("kสวัสดี") << QStringLiteral("สวัสดี");
    QTest::newRow("selection collapsed, chunk at the end") << "hello world" << 2 << 3 << "!" << "hello world!" << "!";
    QTest::newRow("selection collapsed before a head BS") << "hello world" << 0 << 5 << BS << "hello worl" << "";
    QTest::newRow("caret left in the middle") << "hello" << 1 << 0 << "X" << "helloX" << "X";
}

void TestAppendFilter::append()
{
    QFETCH(QString, box);
    QFETCH(int, selStart);
    QFETCH(int, selLength);
    QFETCH(QString, chunk);
    QFETCH(QString, after);
    QFETCH(QString, shown);

    m_box->setText(box);
    if (selStart >= 0) {
        m_box->setCursorPosition(selStart);
        m_box->setSelectionLength(selLength);
    }
    AppendFilter filter;
    QString data = chunk;
    filter.ShowData(*m_box, data);
    QCOMPARE(m_box->text(), after);
    QCOMPARE(m_box->cursorPosition(), int(after.size()));
    QCOMPARE(m_box->selectionLength(), 0);
    QCOMPARE(data, shown);

    // The model agrees with the hand-written expectations too.
    ReferenceModel::Box model;
    model.setText(box);
    if (selStart >= 0) {
        model.setCursorPosition(selStart);
        model.setSelectionLength(selLength);
    }
    ReferenceModel::Filter modelFilter;
    QString modelData = chunk;
    modelFilter.ShowData(model, modelData);
    QCOMPARE(model.text, after);
    QCOMPARE(modelData, shown);
}

void TestAppendFilter::trim_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("chunk");
    QTest::addColumn<QString>("after");

    const QString cap = letters(16000);
    QTest::newRow("exactly the cap is kept") << cap << "Z" << cap + "Z";
    const QString over = letters(16001);
    QTest::newRow("one more loses one block") << over << "Z" << over.mid(4096) + "Z";
    QTest::newRow("empty chunk still trims") << over << QString() << over.mid(4096);
    // Character 4096 is the CR of a break, so the cut leaves its LF at the head.
    QString split = letters(4095) + "\r\n" + letters(12000);
    QTest::newRow("cut between CR and LF") << split << "Z" << split.mid(4096) + "Z";
    QVERIFY(split.mid(4096).startsWith(LF));
    QTest::newRow("head BS after a trim") << over << BS + "Q" << over.mid(4096).chopped(1) + "Q";
    const QString lines = QString(QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdef\r\n")).repeated(201);
    QTest::newRow("80-character lines") << lines << "Z" + CR << lines.mid(4096) + "Z\r\n";
}

void TestAppendFilter::trim()
{
    QFETCH(QString, box);
    QFETCH(QString, chunk);
    QFETCH(QString, after);

    m_box->setText(box);
    AppendFilter filter;
    filter.ShowData(*m_box, chunk);
    QCOMPARE(m_box->length(), int(after.size()));
    QCOMPARE(m_box->text(), after);
    QCOMPARE(m_box->cursorPosition(), int(after.size()));
    QCOMPARE(filter.TermSize, box.size() > 16000 ? int(box.size()) - 4096 : int(box.size())); // one block here
}

void TestAppendFilter::hugeBoxShrinksUnderTheCapInOneCall()
{
    // After a very large chunk the next call cuts as many whole blocks as bring the
    // box under the cap, so chunks longer than a block cannot grow it without end.
    const QString huge = letters(31000);
    m_box->setText(huge);
    AppendFilter filter;
    QString nothing;
    filter.ShowData(*m_box, nothing);
    QCOMPARE(m_box->text(), huge.mid(4 * 4096));
    QCOMPARE(filter.TermSize, 31000 - 4 * 4096);
}

void TestAppendFilter::streamOfLargeChunksStaysBounded()
{
    m_box->setText(QString());
    AppendFilter filter;
    const QString chunk = letters(6000);
    int longest = 0;
    for (int i = 0; i < 200; ++i) {
        QString data = chunk;
        filter.ShowData(*m_box, data);
        longest = std::max(longest, m_box->length());
    }
    QVERIFY2(longest <= 16000 + 6000, qPrintable(QString::number(longest)));
}

void TestAppendFilter::workingValuesFollowEachCall()
{
    // Each instance keeps its own pair; a call's result never depends on the last one.
    AppendFilter first;
    AppendFilter second;
    m_box->setText(QStringLiteral("abc"));
    QString data = QStringLiteral("de\r");
    first.ShowData(*m_box, data);
    QCOMPARE(first.TermSize, 3);
    QCOMPARE(first.ScanPos, 0);
    QCOMPARE(second.TermSize, 0);
    data = QStringLiteral("f");
    second.ShowData(*m_box, data);
    QCOMPARE(second.TermSize, 7);
    QCOMPARE(m_box->text(), QStringLiteral("abcde\r\nf"));
}

void TestAppendFilter::viewFollowsTheEnd()
{
    QScrollBar *bar = m_box->verticalScrollBar();
    m_box->setText(letters(16000));
    AppendFilter filter;
    for (int i = 0; i < 300; ++i) {
        QString one = QStringLiteral("q");
        filter.ShowData(*m_box, one);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(bar->maximum() > 100);
    QTRY_COMPARE(bar->value(), bar->maximum());

    // The user scrolled back to read: the caret still goes to the end, the view stays.
    bar->setValue(0);
    QCoreApplication::processEvents();
    QString nothing;
    filter.ShowData(*m_box, nothing);
    QString more = QStringLiteral("more\r");
    filter.ShowData(*m_box, more);
    QCOMPARE(m_box->cursorPosition(), m_box->length());
    QTRY_VERIFY(!m_box->refreshPending());
    QCOMPARE(bar->value(), 0);
    QVERIFY(!m_box->followsEnd());

    // Back at the bottom it follows again.
    bar->setValue(bar->maximum());
    QVERIFY(m_box->followsEnd());
    for (int i = 0; i < 20; ++i) {
        QString line = QStringLiteral("line\r");
        filter.ShowData(*m_box, line);
    }
    QTRY_VERIFY(!m_box->refreshPending());
    QCOMPARE(bar->value(), bar->maximum());
}

namespace {
// Counts what reaches an object: queued calls and paints.
class EventCounter : public QObject
{
public:
    int events = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MetaCall || event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest)
            ++events;
        return false;
    }
};
}

void TestAppendFilter::idleCallWakesNothing()
{
    // The polling loop calls ShowData with nothing on every pass; once the box shows
    // its end, such a call must leave no work behind, or the loop would never idle.
    m_box->setText(QStringLiteral("abc\r\n"));
    AppendFilter filter;
    QString first = QStringLiteral("x");
    PaintCounter painted;
    m_box->viewport()->installEventFilter(&painted);
    filter.ShowData(*m_box, first);
    QTRY_COMPARE(m_box->verticalScrollBar()->value(), m_box->verticalScrollBar()->maximum());
    // The paint of the "x" comes from a timer on some platforms (Windows): not an idle call's.
    QTRY_VERIFY(painted.paints > 0);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    EventCounter counter;
    m_box->installEventFilter(&counter);
    m_box->viewport()->installEventFilter(&counter);
    m_box->window()->installEventFilter(&counter);
    for (int i = 0; i < 100; ++i) {
        QString nothing;
        filter.ShowData(*m_box, nothing);
        QCoreApplication::processEvents();
    }
    QCOMPARE(counter.events, 0);
    QCOMPARE(m_box->text(), QStringLiteral("abc\r\nx"));
}

bool TestAppendFilter::compareCase(TerminalBox &box, AppendFilter &filter, ReferenceModel::Box &model,
                                   ReferenceModel::Filter &modelFilter, const QString &chunk, QString *why)
{
    QString data = chunk;
    QString modelData = chunk;
    filter.ShowData(box, data);
    modelFilter.ShowData(model, modelData);
    if (box.text() != model.text)
        *why = QStringLiteral("box text %1, model %2, first difference at %3")
                   .arg(shown(box.text()), shown(model.text))
                   .arg(firstDifference(box.text(), model.text));
    else if (box.cursorPosition() != model.caret || box.selectionLength() != model.selection)
        *why = QStringLiteral("caret %1+%2, model %3+%4").arg(box.cursorPosition()).arg(box.selectionLength()).arg(model.caret).arg(model.selection);
    else if (data != modelData)
        *why = QStringLiteral("data %1, model %2").arg(shown(data), shown(modelData));
    else if (filter.TermSize != modelFilter.TermSize || filter.ScanPos != modelFilter.ScanPos)
        *why = QStringLiteral("TermSize/ScanPos %1/%2, model %3/%4").arg(filter.TermSize).arg(filter.ScanPos).arg(modelFilter.TermSize).arg(modelFilter.ScanPos);
    else
        return true;
    return false;
}

void TestAppendFilter::matchesReferenceModel()
{
    // Seeded, so a failure can be replayed: case i draws everything from seed base + i,
    // and TARVEL_SEED=<that seed> makes it case 0.
    const quint32 base = qEnvironmentVariableIsSet("TARVEL_SEED") ? quint32(qEnvironmentVariableIntValue("TARVEL_SEED")) : 20240611u;
    constexpr int Cases = 1000000;
    constexpr int LongRunEvery = 20000; // cases; about one in so many is a run of calls across the cap
    TerminalBox box; // not shown: the same code without painting, fast enough for a million
    AppendFilter filter;
    ReferenceModel::Filter modelFilter;
    for (int i = 0; i < Cases; ++i) {
        const quint32 seed = base + quint32(i);
        SplitMix random(seed);
        const bool longRun = random.bounded(LongRunEvery) == 0;
        QString start = longRun ? letters(15900 + int(random.bounded(200)), int(random.bounded(26))) + randomText(random, 12)
                                : randomText(random, 12);
        box.setText(start);
        ReferenceModel::Box model;
        model.setText(start);
        if (random.bounded(2)) {
            const int at = int(random.bounded(box.length() + 1));
            const int count = int(random.bounded(box.length() + 2));
            box.setCursorPosition(at);
            box.setSelectionLength(count);
            model.setCursorPosition(at);
            model.setSelectionLength(count);
        }
        const int calls = longRun ? 60 : 1;
        for (int call = 0; call < calls; ++call) {
            const QString before = model.text;
            const QString chunk = randomText(random, longRun ? 400 : 10);
            QString why;
            if (!compareCase(box, filter, model, modelFilter, chunk, &why)) {
                QFAIL(qPrintable(QStringLiteral("seed %1 (case %2, call %3): box \"%4\", chunk \"%5\": %6")
                                     .arg(seed).arg(i).arg(call)
                                     .arg(shown(before), shown(chunk), why)));
            }
        }
    }
}

QTEST_MAIN(TestAppendFilter)
#include "tst_appendfilter.moc"
