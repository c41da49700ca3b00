// Finding text in day files by their raw bytes: the byte matcher, the block-by-block
// search of one file, the search of many on its own thread with progress, cancel
// and a limit, and the record counts of the list.
#include "bytefinder.h"
#include "daysearch.h"
#include "filesearch.h"
#include "lineindex.h"
#include "recordcounter.h"

#include "testfiles.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets the enum travel as a test data column: finder_data() declares the column with addColumn and
// finder() takes the value back out with QFETCH.
Q_DECLARE_METATYPE(ByteFinder::Case)

namespace {
// Each of the five Thai characters is one byte here, so offsets counted in bytes and in characters
// agree. The escapes keep these bytes the same whatever encoding the source is saved in.
const QByteArray kSomchai("\xca\xc1\xaa\xd2\xc2"); // "สมชาย" in the Thai code page

unsigned char folded(char c, ByteFinder::Case matching)
{
    const auto b = (unsigned char)c;
    // Folding moves A to Z alone: 'S' (0x53) becomes 0x73, while 0xCA stays 0xCA, so Thai bytes
    // are compared by their full value in both modes.
    return matching == ByteFinder::Case::Ignore && b >= 'A' && b <= 'Z' ? b - 'A' + 'a' : b;
}

// Every match, the plain way.
QList<qsizetype> naiveMatches(const QByteArray &text, const QByteArray &pattern, ByteFinder::Case matching)
{
    QList<qsizetype> found;
    // The bound keeps the whole pattern inside the text, so a pattern longer than the text gives
    // an empty list. Stepping by one keeps overlapping matches: "aa" in "aaaa" is found at 0, 1
    // and 2. The pattern must hold at least one byte, as an empty one would match at every
    // position.
    for (qsizetype at = 0; at + pattern.size() <= text.size(); ++at) {
        bool same = true;
        for (qsizetype i = 0; i < pattern.size() && same; ++i)
            same = folded(text[at + i], matching) == folded(pattern[i], matching);
        if (same)
            found.append(at);
    }
    return found;
}

QList<qsizetype> allMatches(const ByteFinder &finder, const QByteArray &text)
{
    QList<qsizetype> found;
    // Goes on one byte after the start of the last match, not after its end, so overlaps are
    // listed as in naiveMatches(). After a match on the last byte the next call starts at
    // text.size(), which find() has to answer with a negative value.
    for (qsizetype at = finder.find(text, 0); at >= 0; at = finder.find(text, at + 1))
        found.append(at);
    return found;
}

// The first match of each line that has one, with the line, the plain way: lines of
// the model are short, so no line is cut.
QList<QPair<qint64, QByteArray>> naiveLineHits(const QByteArray &text, const QByteArray &pattern)
{
    QList<QPair<qint64, QByteArray>> hits;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        // Either byte ends a line by itself, so "\r\n" yields an extra empty line between the two.
        // That adds no hit, since a pattern of at least one byte cannot be found in an empty line.
        while (end < text.size() && text[end] != '\r' && text[end] != '\n')
            ++end;
        const QByteArray line = text.mid(start, end - start);
        const qsizetype at = line.indexOf(pattern);
        // The hit is given as an offset into the whole text, not into the line. A second match in
        // the same line is left out, because indexOf() stops at the first.
        if (at >= 0)
            hits.append({ start + at, line });
        if (end == text.size())
            break;
        start = end + 1;
    }
    return hits;
}

// Collects the hits of one case-matching FileSearch run in the shape naiveLineHits() returns, so
// that the two lists can be compared directly. The stop flag stays false throughout, and end may
// be null when the outcome is not wanted.
QList<QPair<qint64, QByteArray>> searchFile(const QString &path, const QByteArray &pattern,
                                            FileSearch::End *end = nullptr)
{
    QList<QPair<qint64, QByteArray>> hits;
    const std::atomic_bool stop = false;
    QString why;
    const FileSearch::End outcome = FileSearch::search(
        path, ByteFinder(pattern, ByteFinder::Case::Match), stop,
        [&](qint64 offset, QByteArrayView line) {
            // The line arrives as a view of bytes held elsewhere, so it is copied before being
            // kept beyond this call.
            hits.append({ offset, line.toByteArray() });
            return true;
        },
        [](qint64) {}, &why);
    if (end)
        *end = outcome;
    return hits;
}
}

// The matcher and the file search are checked against slow, plain versions of themselves;
// DaySearch and RecordCounter are checked through signal spies, connected before the start so that
// no signal is missed. All tests share one folder, so a test that writes a file needs a name no
// other test relies on, and missing.txt must stay unwritten.
class TestDaySearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void finder_data();
    void finder();
    void finderAgreesWithThePlainWay();
    void searchAcrossBlockEnds();
    void searchOfMissingFileFails();
    void searchManyFiles();
    void cancelEndsTheSearch();
    void hitLimitStopsIt();
    void newSearchDropsTheOld();
    void recordCounts();

private:
    QString file(const char *name) const { return m_dir.filePath(QString::fromLatin1(name)); }
    QTemporaryDir m_dir;
};

void TestDaySearch::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Registered before any test runs, so that the spies can hold the argument of finished() and
    // value<DaySearch::End>() can read it back.
    qRegisterMetaType<DaySearch::End>();
}

void TestDaySearch::finder_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("pattern");
    QTest::addColumn<ByteFinder::Case>("matching");
    QTest::addColumn<QList<qsizetype>>("found");
    using C = ByteFinder::Case;
    QTest::newRow("number") << QByteArray("201 0812345678 201") << QByteArray("201") << C::Match
                            << QList<qsizetype>{ 0, 15 };
    // The four bytes of "201 " put the first name at 4; its five bytes and a blank put the second
    // at 10.
    QTest::newRow("Thai name") << QByteArray("201 ") + kSomchai + " " + kSomchai << kSomchai << C::Ignore
                               << QList<qsizetype>{ 4, 10 };
    QTest::newRow("Latin, either case") << QByteArray("Somchai SOMCHAI somchai") << QByteArray("somCHAI") << C::Ignore
                                        << QList<qsizetype>{ 0, 8, 16 };
    QTest::newRow("Latin, matching case") << QByteArray("Somchai SOMCHAI somchai") << QByteArray("somchai")
                                          << C::Match << QList<qsizetype>{ 16 };
    // 0xCA and 0xEA differ by the bit that tells ASCII letters' cases apart.
    QTest::newRow("Thai bytes keep their value") << QByteArray("\xea\xca") << QByteArray("\xca") << C::Ignore
                                                 << QList<qsizetype>{ 1 };
    // The second match is the last byte of the text, so this row also asks find() to go on from
    // the very end.
    QTest::newRow("one letter, either case") << QByteArray("aAbB") << QByteArray("B") << C::Ignore
                                             << QList<qsizetype>{ 2, 3 };
    QTest::newRow("overlapping") << QByteArray("aaaa") << QByteArray("aa") << C::Match
                                 << QList<qsizetype>{ 0, 1, 2 };
    QTest::newRow("longer than the text") << QByteArray("ab") << QByteArray("abc") << C::Match << QList<qsizetype>{};
    // The lengths are given because a QByteArray made from a plain literal would end at the first
    // NUL.
    QTest::newRow("NUL bytes") << QByteArray("a\0b\0b", 5) << QByteArray("\0b", 2) << C::Match
                               << QList<qsizetype>{ 1, 3 };
}

void TestDaySearch::finder()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, pattern);
    QFETCH(ByteFinder::Case, matching);
    QFETCH(QList<qsizetype>, found);
    QCOMPARE(allMatches(ByteFinder(pattern, matching), text), found);
}

void TestDaySearch::finderAgreesWithThePlainWay()
{
    // A fixed seed gives the same texts in each run, so a failure can be repeated.
    QRandomGenerator random(1226);
    // Few different bytes make matches frequent. The set holds both cases of two letters and the
    // pair 0xCA and 0xEA, which a careless folding would take for equal.
    const char alphabet[] = { 'a', 'A', 'b', 'B', '\xca', '\xea', '1', ' ' };
    for (int round = 0; round < 2000; ++round) {
        QByteArray text;
        QByteArray pattern;
        for (int i = random.bounded(0, 60); i > 0; --i)
            text.append(alphabet[random.bounded(int(sizeof alphabet))]);
        // One to four bytes, as bounded() leaves out its upper end. The text has 0 to 59, so it
        // can be empty or shorter than the pattern.
        for (int i = random.bounded(1, 5); i > 0; --i)
            pattern.append(alphabet[random.bounded(int(sizeof alphabet))]);
        for (const auto matching : { ByteFinder::Case::Match, ByteFinder::Case::Ignore }) {
            const QList<qsizetype> expected = naiveMatches(text, pattern, matching);
            if (allMatches(ByteFinder(pattern, matching), text) != expected)
                QFAIL(qPrintable(QStringLiteral("'%1' in '%2'").arg(QString::fromLatin1(pattern.toHex()),
                                                                   QString::fromLatin1(text.toHex()))));
        }
    }
}

void TestDaySearch::searchAcrossBlockEnds()
{
    // Short records over more than two blocks, with matches put right at and around
    // the places where a block ends, and one line holding two matches.
    QRandomGenerator random(7);
    QByteArray bytes;
    // The extra 100000 bytes make the search go on into a third block. A record takes 18 bytes
    // with its line ends and holds digits and Latin letters only, so the pattern occurs just where
    // it is put below.
    while (bytes.size() < 2 * FileSearch::BlockBytes + 100000) {
        QByteArray record = QByteArray::number(random.bounded(100000, 999999)) + " ext 2" +
                            QByteArray::number(random.bounded(10, 99));
        bytes += record + "\r\n\r\n";
    }
    // Joined at run time: digits written straight after \xc2 in one literal would be read as part
    // of the escape.
    const QByteArray pattern = kSomchai + "42";
    const qsizetype block = FileSearch::BlockBytes;
    const qsizetype context = LineIndex::MaxLineBytes;
    // The pattern has 7 bytes, so at block - 3 it has 3 bytes before the block end and 4 after it.
    // Other places lie about one longest line away from a block end, and the first and last touch
    // the ends of the file. Replacing keeps the size but may overwrite line ends and join records,
    // which is why the expected hits are worked out from the finished bytes.
    for (const qsizetype at : { qsizetype(0), block - 3, block - context - 2, block + context - 1, 2 * block - 5,
                                2 * block - 2 * context, bytes.size() - pattern.size() })
        bytes.replace(at, pattern.size(), pattern);
    bytes.replace(1000, pattern.size(), pattern);
    // The second match starts at 1007, right after the first, so both are in one line and must
    // give one hit.
    bytes.replace(1000 + pattern.size(), pattern.size(), pattern);
    QVERIFY(writeFile(file("blocks.txt"), bytes));
    FileSearch::End end = FileSearch::End::Failed;
    const auto hits = searchFile(file("blocks.txt"), pattern, &end);
    QCOMPARE(end, FileSearch::End::Done);
    QCOMPARE(hits, naiveLineHits(bytes, pattern));
    // Guards against a comparison that passes because both lists came out nearly empty.
    QVERIFY(hits.size() >= 7);
}

void TestDaySearch::searchOfMissingFileFails()
{
    const std::atomic_bool stop = false;
    QString why;
    const auto end = FileSearch::search(
        file("missing.txt"), ByteFinder("x", ByteFinder::Case::Match), stop, [](qint64, QByteArrayView) { return true; },
        [](qint64) {}, &why);
    // A file that cannot be read must not look like one without matches, which ends as Done.
    QCOMPARE(end, FileSearch::End::Failed);
    QVERIFY2(why.contains(QStringLiteral("missing.txt")), qPrintable(why));
}

void TestDaySearch::searchManyFiles()
{
    // The name starts at byte 16: 5 for the date, 5 for the time, 3 for the extension and 3
    // blanks.
    QVERIFY(writeFile(file("122626.txt"), "12/26 09:15 201 " + kSomchai + " 0812345678\r\n\r\n202 no one\r\n"));
    QVERIFY(writeFile(file("122526.txt"), "noise\r\n12/25 23:59:01 205 " + kSomchai + "\r\n"));
    QVERIFY(writeFile(file("122426.txt"), "nothing here\r\n"));
    // The missing file stands in the middle to show that the search goes on past it. It keeps its
    // place in the numbering, so the hit in 122526.txt has file 2.
    const QStringList files{ file("122626.txt"), file("missing.txt"), file("122526.txt"), file("122426.txt") };
    DaySearch search;
    QSignalSpy found(&search, &DaySearch::found);
    QSignalSpy progressed(&search, &DaySearch::progressed);
    QSignalSpy finished(&search, &DaySearch::finished);
    QVERIFY(search.start(files, kSomchai, ByteFinder::Case::Ignore));
    QVERIFY(search.isRunning());
    QVERIFY(finished.wait());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.front().front().value<DaySearch::End>(), DaySearch::End::Done);
    QVERIFY(!search.isRunning());
    QList<DaySearch::Hit> hits;
    // Hits arrive in batches, one list per signal, so they are joined before being counted.
    for (const auto &batch : found)
        hits += batch.front().value<QList<DaySearch::Hit>>();
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0].file, 0);
    QCOMPARE(hits[0].offset, qint64(16));
    QCOMPARE(hits[0].line, "12/26 09:15 201 " + kSomchai + " 0812345678");
    QCOMPARE(hits[0].time, QByteArray("09:15"));
    QCOMPARE(hits[1].file, 2);
    QCOMPARE(hits[1].time, QByteArray("23:59:01"));
    // The last report says all of it was searched; the missing file is named.
    QVERIFY(!progressed.isEmpty());
    QCOMPARE(progressed.back().at(0).toLongLong(), progressed.back().at(1).toLongLong());
    QVERIFY2(search.errorString().contains(QStringLiteral("missing.txt")), qPrintable(search.errorString()));

    QVERIFY(!search.start(files, QByteArray(), ByteFinder::Case::Match));
    QVERIFY(!search.errorString().isEmpty());
    // One byte more than LineIndex::MaxLineBytes is refused at the start, like the empty pattern
    // above.
    QVERIFY(!search.start(files, QByteArray(LineIndex::MaxLineBytes + 1, 'x'), ByteFinder::Case::Match));
}

void TestDaySearch::cancelEndsTheSearch()
{
    QByteArray many;
    // 200000 lines of 16 bytes make 3.2 million bytes, searched 20 times over, so that cancel()
    // comes while there is still work to do.
    for (int i = 0; i < 200000; ++i)
        many += "201 0812345678\r\n";
    QVERIFY(writeFile(file("many.txt"), many));
    DaySearch search;
    QSignalSpy found(&search, &DaySearch::found);
    QSignalSpy finished(&search, &DaySearch::finished);
    QVERIFY(search.start(QStringList(20, file("many.txt")), "201", ByteFinder::Case::Match));
    search.cancel();
    // Checked without waiting: finished() has to be sent before cancel() returns.
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.front().front().value<DaySearch::End>(), DaySearch::End::Cancelled);
    QVERIFY(!search.isRunning());
    // Nothing of the cancelled search arrives afterwards: anything it had sent is
    // queued before what the next search sends.
    QVERIFY(writeFile(file("other.txt"), "other\r\n"));
    found.clear();
    QVERIFY(search.start({ file("other.txt") }, "other", ByteFinder::Case::Match));
    QVERIFY(finished.wait());
    QCOMPARE(finished.size(), 2);
    QCOMPARE(finished.back().front().value<DaySearch::End>(), DaySearch::End::Done);
    // A late batch of the cancelled search would make this two.
    QCOMPARE(found.size(), 1);
    QCOMPARE(found.front().front().value<QList<DaySearch::Hit>>().front().line, QByteArray("other"));
}

void TestDaySearch::hitLimitStopsIt()
{
    QByteArray lines;
    for (int i = 0; i < DaySearch::MaxHits + 5; ++i)
        lines += "x201\r\n";
    QVERIFY(writeFile(file("limit.txt"), lines));
    DaySearch search;
    QSignalSpy found(&search, &DaySearch::found);
    QSignalSpy finished(&search, &DaySearch::finished);
    // The file alone holds more matches than the limit. Naming it twice shows that the limit
    // covers the whole search rather than one file.
    QVERIFY(search.start({ file("limit.txt"), file("limit.txt") }, "201", ByteFinder::Case::Match));
    QVERIFY(finished.wait());
    QCOMPARE(finished.front().front().value<DaySearch::End>(), DaySearch::End::HitLimit);
    qsizetype hits = 0;
    for (const auto &batch : found)
        hits += batch.front().value<QList<DaySearch::Hit>>().size();
    QCOMPARE(hits, qsizetype(DaySearch::MaxHits));
}

void TestDaySearch::newSearchDropsTheOld()
{
    QVERIFY(writeFile(file("a.txt"), "alpha\r\n"));
    QVERIFY(writeFile(file("b.txt"), "beta\r\n"));
    DaySearch search;
    QSignalSpy found(&search, &DaySearch::found);
    QSignalSpy finished(&search, &DaySearch::finished);
    QVERIFY(search.start({ file("a.txt") }, "alpha", ByteFinder::Case::Match));
    // The first search has not been waited for, so its results may already be on their way when
    // this one replaces it.
    QVERIFY(search.start({ file("b.txt") }, "beta", ByteFinder::Case::Match));
    QVERIFY(finished.wait());
    // One finished() in all: a search replaced by a new start reports no end of its own, unlike
    // one ended by cancel().
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(found.size(), 1);
    const auto hits = found.front().front().value<QList<DaySearch::Hit>>();
    QCOMPARE(hits.size(), 1);
    QCOMPARE(hits.front().line, QByteArray("beta"));
}

void TestDaySearch::recordCounts()
{
    // Blank lines do not count and a last line without a line end does, which makes three.
    QVERIFY(writeFile(file("c1.txt"), "201 a\r\n\r\n202 b\r\n\r\n203 c"));
    QVERIFY(writeFile(file("c2.txt"), ""));
    RecordCounter counter;
    QSignalSpy counted(&counter, &RecordCounter::counted);
    QSignalSpy finished(&counter, &RecordCounter::finished);
    counter.start({ file("c1.txt"), file("c2.txt"), file("missing.txt") });
    QVERIFY(finished.wait());
    QCOMPARE(counted.size(), 3);
    QCOMPARE(counted[0].at(1).toLongLong(), qint64(3));
    QCOMPARE(counted[1].at(1).toLongLong(), qint64(0));
    // A count of -1 tells a file that could not be read from an empty one, which has 0; the reason
    // comes as the third argument.
    QCOMPARE(counted[2].at(1).toLongLong(), qint64(-1));
    QVERIFY(counted[2].at(2).toString().contains(QStringLiteral("missing.txt")));
}

QTEST_GUILESS_MAIN(TestDaySearch)
#include "tst_daysearch.moc"
