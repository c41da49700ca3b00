/*
 * Checks how LineMonitor turns the difference between two readings of a serial line into event
 * codes. All tests but the last share a FedLines with the source the monitor owns: the test edits
 * that state, lets the monitor poll, and reads the codes from a QSignalSpy. The order counts,
 * because start takes the reading that later ones are compared with, so only what changes after it
 * is reported. The last test puts a real pseudo-terminal behind the monitor, which can answer
 * neither query.
 */
#include "fedlinesource.h"
#include "linemonitor.h"
#include "ptypair.h"

#include <QSignalSpy>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// Lets both structs serve as column types, since QTest stores and checks its table values by meta
// type.
Q_DECLARE_METATYPE(ModemLines)
Q_DECLARE_METATYPE(LineCounters)

namespace {
// The spy keeps everything since it was created, so the list is cumulative and a later comparison
// includes the earlier codes.
QList<int> codesOf(const QSignalSpy &spy)
{
    QList<int> codes;
    for (const QList<QVariant> &args : spy)
        codes << args.at(0).toInt();
    return codes;
}

ModemLines lines(bool cts, bool dsr, bool cd, bool ri)
{
    ModemLines l;
    l.cts = cts;
    l.dsr = dsr;
    l.cd = cd;
    l.ri = ri;
    return l;
}

// The arguments stand in the order the monitor reports them: 1001, 1004, 1006, 1008, 1009.
LineCounters counts(quint32 brk, quint32 frame, quint32 overrun, quint32 bufOverrun, quint32 parity)
{
    LineCounters c;
    c.brk = brk;
    c.frame = frame;
    c.overrun = overrun;
    c.bufOverrun = bufOverrun;
    c.parity = parity;
    return c;
}
}

// QTest runs the private slots in the order they are declared and calls a slot ending in _data
// first to fill the table for its namesake.
class TestLineMonitor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changesBecomeCodes_data()
    {
        QTest::addColumn<ModemLines>("before");
        QTest::addColumn<ModemLines>("after");
        QTest::addColumn<LineCounters>("countsBefore");
        QTest::addColumn<LineCounters>("countsAfter");
        QTest::addColumn<QList<int>>("codes");
        const ModemLines idle = lines(false, false, false, false);
        const LineCounters none = counts(0, 0, 0, 0, 0);
        QTest::newRow("nothing changes") << idle << idle << none << none << QList<int>{};
        QTest::newRow("CTS rises") << idle << lines(true, false, false, false) << none << none << QList<int>{ 3 };
        // Both edges of CTS give the same code 3; the code does not tell which way the line went.
        QTest::newRow("CTS falls") << lines(true, false, false, false) << idle << none << none << QList<int>{ 3 };
        QTest::newRow("DSR") << idle << lines(false, true, false, false) << none << none << QList<int>{ 4 };
        QTest::newRow("CD falls") << lines(false, false, true, false) << idle << none << none << QList<int>{ 5 };
        QTest::newRow("RI rising rings") << idle << lines(false, false, false, true) << none << none << QList<int>{ 6 };
        // RI is the exception among the four lines: only its rise gives an event.
        QTest::newRow("RI falling is silent") << lines(false, false, false, true) << idle << none << none << QList<int>{};
        QTest::newRow("break") << idle << idle << none << counts(1, 0, 0, 0, 0) << QList<int>{ 1001 };
        // Five more errors, 4 to 9, still make one event: a poll reports that a counter moved, not
        // by how much.
        QTest::newRow("framing, several at once") << idle << idle << counts(0, 4, 0, 0, 0) << counts(0, 9, 0, 0, 0)
                                                   << QList<int>{ 1004 };
        QTest::newRow("overrun") << idle << idle << none << counts(0, 0, 1, 0, 0) << QList<int>{ 1006 };
        QTest::newRow("buffer overrun") << idle << idle << none << counts(0, 0, 0, 2, 0) << QList<int>{ 1008 };
        QTest::newRow("parity") << idle << idle << none << counts(0, 0, 0, 0, 1) << QList<int>{ 1009 };
        // Any difference counts, not only an increase: from 0xFFFFFFFF one more error brings the
        // counter to 0, which a test for "greater than" would miss.
        QTest::newRow("counter wraps") << idle << idle << counts(0xFFFFFFFF, 0, 0, 0, 0) << counts(0, 0, 0, 0, 0)
                                        << QList<int>{ 1001 };
        // Within one poll the modem lines are reported before the counters, each group in
        // ascending order of its codes.
        QTest::newRow("everything") << idle << lines(true, true, true, true) << none << counts(1, 1, 1, 1, 1)
                                    << QList<int>{ 3, 4, 5, 6, 1001, 1004, 1006, 1008, 1009 };
    }
    void changesBecomeCodes()
    {
        QFETCH(ModemLines, before);
        QFETCH(ModemLines, after);
        QFETCH(LineCounters, countsBefore);
        QFETCH(LineCounters, countsAfter);
        QFETCH(QList<int>, codes);
        auto state = std::make_shared<FedLines>();
        state->lines = before;
        state->counters = countsBefore;
        LineMonitor monitor;
        QSignalSpy spy(&monitor, &LineMonitor::lineEvent);
        monitor.start(std::make_unique<FedLineSource>(state));
        QVERIFY(monitor.isActive());
        monitor.poll();
        QCOMPARE(spy.size(), 0); // the first reading is only the baseline
        // The source reads the same shared object, so the edit is seen at the next poll without a
        // restart.
        state->lines = after;
        state->counters = countsAfter;
        monitor.poll();
        QCOMPARE(codesOf(spy), codes);
        monitor.poll();
        QCOMPARE(codesOf(spy), codes); // a change is reported once
    }

    void theTimerPolls()
    {
        auto state = std::make_shared<FedLines>();
        LineMonitor monitor;
        QSignalSpy spy(&monitor, &LineMonitor::lineEvent);
        monitor.start(std::make_unique<FedLineSource>(state));
        // Nobody calls poll here: the monitor's own timer has to find the change while
        // QTRY_COMPARE runs the event loop.
        state->lines.dsr = true;
        QTRY_COMPARE(codesOf(spy), QList<int>{ 4 });
        monitor.stop();
        QVERIFY(!monitor.isActive());
    }

    void whatTheSourceCannotReadIsLeftAlone()
    {
        auto state = std::make_shared<FedLines>();
        // One readable half is enough: with the counters still answering, the monitor stays
        // active.
        state->hasLines = false;
        LineMonitor monitor;
        QSignalSpy spy(&monitor, &LineMonitor::lineEvent);
        monitor.start(std::make_unique<FedLineSource>(state));
        QVERIFY(monitor.isActive());
        state->counters.parity = 1;
        monitor.poll();
        QCOMPARE(codesOf(spy), QList<int>{ 1009 });
        // The counters stop answering too: polling ends quietly.
        state->hasCounters = false;
        // Now neither half can be read, so this poll switches the monitor off and adds no event.
        monitor.poll();
        QVERIFY(!monitor.isActive());
        QCOMPARE(spy.size(), 1);
    }

    void aPseudoTerminalHasNoLinesAndNoCounters()
    {
        PtyPair pty;
        QVERIFY(pty.isValid());
        // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
        // process.
        const int fd = ::open(pty.slavePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        {
            // The inner block destroys the monitor, and with it the source it took over, before
            // the descriptor under them is closed.
            std::unique_ptr<LineSource> source = createDeviceLineSource(fd);
            ModemLines l;
            LineCounters c;
            // The source is asked directly while the test still owns it; after the move into the
            // monitor the pointer is empty.
            QVERIFY(!source->readModemLines(&l));
            QVERIFY(!source->readCounters(&c));
            LineMonitor monitor;
            QSignalSpy spy(&monitor, &LineMonitor::lineEvent);
            monitor.start(std::move(source));
            // Start itself gives up when the source can read nothing, without waiting for a poll.
            QVERIFY(!monitor.isActive());
            QCOMPARE(spy.size(), 0);
        }
        ::close(fd);
    }
};

QTEST_GUILESS_MAIN(TestLineMonitor)
#include "tst_linemonitor.moc"
