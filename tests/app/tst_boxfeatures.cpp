// What a user does with a terminal box through the real window, with pseudo-terminals
// behind the ports: Thai and Latin in fixed columns, a view that stays where it was
// scrolled while records come in, keys and pastes into an open port, Clear.
#include "frmtarvel.h"
#include "modtarvel.h"
#include "terminalbox.h"
#include "windowfixture.h"

#include "menuwatch.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QRawFont>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWheelEvent>

namespace {
using W = WindowDriver;

// Opens the box's context menu and triggers the named action in it.
void openContextMenu(TerminalBox *box, const char *action)
{
    whenMenuShown(box, [action](QMenu *menu) {
        QAction *chosen = menu->findChild<QAction *>(QString::fromLatin1(action));
        QVERIFY2(chosen && chosen->isEnabled(), action);
        chosen->trigger();
    });
    const QPoint at = box->viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, box->viewport()->mapToGlobal(at));
    QApplication::sendEvent(box->viewport(), &event);
}

QByteArray numberedLines(const char *prefix, int from, int count, int width = 0)
{
    QByteArray bytes;
    for (int i = from; i < from + count; ++i) {
        QByteArray line = QByteArray(prefix) + QByteArray::number(i).rightJustified(3, '0');
        if (width > 0)
            line = line.leftJustified(width, '.');
        bytes += line + '\r';
    }
    return bytes;
}
}

// The widgets painted while it is installed on the application, by object name.
class PaintedWidgets : public QObject
{
public:
    QSet<QString> names;
    // The pass of the window's repaint each widget was last painted in.
    QHash<QString, int> pass;

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() == QEvent::UpdateRequest && object->isWidgetType()
            && static_cast<const QWidget *>(object)->isWindow())
            ++m_passes;
        if (event->type() == QEvent::Paint) {
            names.insert(object->objectName());
            pass.insert(object->objectName(), m_passes);
        }
        return false;
    }

private:
    int m_passes = 0;
};

class TestBoxFeatures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void thaiAndLatinKeepOneFace();
    void viewStaysWhereScrolled_data();
    void viewStaysWhereScrolled();
    void keysIntoOpenPort_data();
    void keysIntoOpenPort();
    void pasteIntoOpenPort_data();
    void pasteIntoOpenPort();
    void pasteAndTabWithPortClosed();
    void clearEmptiesTheBox();
    void recordsAndTicksRepaintOnlyWhatChanged();

private:
    // The line the top row of the view shows.
    QString topLine();
    WindowFixture f;
};

void TestBoxFeatures::init()
{
    QVERIFY(f.setUp());
}

void TestBoxFeatures::cleanup()
{
    f.tearDown();
    QGuiApplication::clipboard()->clear();
}

QString TestBoxFeatures::topLine()
{
    TerminalBox *term = f.channel(1).box();
    const QString text = term->text();
    const int at = term->positionAt(QPoint(4, 4));
    const int start = int(text.lastIndexOf(QStringLiteral("\r\n"), at > 0 ? at - 1 : 0)) + 1;
    const int from = start == 0 ? 0 : start + 1;
    return text.mid(from, text.indexOf(QStringLiteral("\r\n"), from) - from);
}

void TestBoxFeatures::thaiAndLatinKeepOneFace()
{
    f.newWindow();
    TerminalBox *term = f.channel(1).box();
    QCOMPARE(QFontInfo(term->font()).family(), QStringLiteral("Tlwg Typo"));

    // A call record with a Thai name: every glyph from the one face.
    const QString mixed = QStringLiteral("12/24 08:15 0812345678 สมชาย ใจดี ext 204");
    QTextLayout layout(mixed, term->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    QVERIFY(!runs.isEmpty());
    for (const QGlyphRun &run : runs)
        QCOMPARE(run.rawFont().familyName(), QStringLiteral("Tlwg Typo"));

    // Columns line up whether a line holds Thai or not: marks above and below a
    // consonant take no column of their own.
    term->setText(QStringLiteral("ABCDEFGHI 204\r\nสมชาย ใจดี 204"));
    const int latin = int(term->text().indexOf(QStringLiteral("204")));
    const int thai = int(term->text().lastIndexOf(QStringLiteral("204")));
    QTRY_VERIFY(!term->refreshPending());
    QCOMPARE(term->characterRect(thai).left(), term->characterRect(latin).left());
    QCOMPARE(term->characterRect(thai + 2).right(), term->characterRect(latin + 2).right());

    // A mark is drawn over its own consonant, not over the next column.
    const QFontMetricsF metrics(term->font());
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    for (const QString &syllable : { QStringLiteral("ดี"), QStringLiteral("ปั"), QStringLiteral("ก่"), QStringLiteral("กุ") }) {
        QImage image(int(cell * 4), int(metrics.height() * 2), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(term->font());
        painter.setPen(Qt::black);
        painter.drawText(QPointF(cell, metrics.ascent() + metrics.height() / 2), syllable);
        painter.end();
        int right = -1;
        for (int x = 0; x < image.width(); ++x) {
            for (int y = 0; y < image.height(); ++y) {
                if (qGray(image.pixel(x, y)) < 128)
                    right = std::max(right, x);
            }
        }
        QVERIFY2(right >= 0 && right < int(cell * 2) + 1,
                 qPrintable(QStringLiteral("%1: ink up to %2, cell ends at %3").arg(syllable).arg(right).arg(cell * 2)));
    }
}

void TestBoxFeatures::viewStaysWhereScrolled_data()
{
    QTest::addColumn<QString>("away");
    QTest::addColumn<QString>("back");
    QTest::addColumn<bool>("trim"); // enough data comes while held that the box's head is cut
    QTest::newRow("scroll bar, End") << "scroll bar" << "End" << false;
    QTest::newRow("wheel, Ctrl+End") << "wheel" << "Ctrl+End" << false;
    QTest::newRow("Page Up, scroll bar to the bottom") << "Page Up" << "scroll bar" << false;
    QTest::newRow("wheel, wheel back to the bottom") << "wheel" << "wheel" << false;
    QTest::newRow("scroll bar, head cut while held, End") << "scroll bar" << "End" << true;
}

void TestBoxFeatures::viewStaysWhereScrolled()
{
    QFETCH(QString, away);
    QFETCH(QString, back);
    QFETCH(bool, trim);
    frmTarvel &w = f.newWindow();
    TerminalBox *term = f.channel(1).box();
    QScrollBar *bar = term->verticalScrollBar();
    const int width = trim ? 80 : 0;
    const int first = trim ? 180 : 100;
    auto wheel = [&](int delta) {
        const QPoint at = term->viewport()->rect().center();
        QWheelEvent event(at, term->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(term->viewport(), &event);
    };
    int held = 0;
    QString shown;
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write(numberedLines("line ", 0, first, width))); }),
        W::waitFor("the first records", [&] {
            return term->text().contains(QStringLiteral("line %1").arg(first - 1, 3, 10, QLatin1Char('0')))
                && !term->refreshPending();
        }, [&] {
            QCOMPARE(bar->value(), bar->maximum());
            QVERIFY(term->followsEnd());
            term->setFocus();
            if (away == QLatin1String("scroll bar")) {
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
                bar->triggerAction(QAbstractSlider::SliderPageStepSub);
            } else if (away == QLatin1String("wheel")) {
                wheel(120);
                wheel(120);
            } else {
                QTest::keyClick(term, Qt::Key_PageUp);
            }
        }),
        W::waitFor("the view moved", [&] { return !term->refreshPending(); }, [&] {
            QVERIFY(bar->value() < bar->maximum());
            QVERIFY(!term->followsEnd());
            held = bar->value();
            shown = topLine();
            QVERIFY(shown.startsWith(QStringLiteral("line ")));
            QVERIFY(f.pty1->write(numberedLines("more ", 0, trim ? 30 : 50, width)));
        }),
        W::waitFor("more records", [&] {
            return term->text().contains(QStringLiteral("more %1").arg(trim ? 29 : 49, 3, 10, QLatin1Char('0')))
                && !term->refreshPending();
        }, [&] {
            // A chunk that finds the box over its cap cuts the head.
            if (trim)
                QVERIFY(f.pty1->write("tail\r"));
        }),
        W::waitFor("the tail", [&] {
            return (!trim || term->text().contains(QStringLiteral("tail"))) && !term->refreshPending();
        }, [&] {
            // The caret went to the end with the data; the view kept its text.
            QCOMPARE(term->cursorPosition(), term->length());
            QCOMPARE(topLine(), shown);
            if (trim) {
                QVERIFY(!term->text().contains(QStringLiteral("line 000")));
                QVERIFY(bar->value() < held);
            } else {
                QCOMPARE(bar->value(), held);
            }
            QVERIFY(bar->value() < bar->maximum());
            if (back == QLatin1String("End")) {
                QTest::keyClick(term, Qt::Key_End);
            } else if (back == QLatin1String("Ctrl+End")) {
                QTest::keyClick(term, Qt::Key_End, Qt::ControlModifier);
            } else if (back == QLatin1String("scroll bar")) {
                bar->triggerAction(QAbstractSlider::SliderToMaximum);
            } else {
                for (int i = 0; i < 100 && bar->value() < bar->maximum(); ++i)
                    wheel(-120);
            }
            QVERIFY(term->followsEnd());
            QVERIFY(f.pty1->write("last one\r"));
        }),
        W::waitFor("the last record", [&] {
            return term->text().contains(QStringLiteral("last one")) && !term->refreshPending();
        }, [&] { QCOMPARE(bar->value(), bar->maximum()); }),
    });
    Q_UNUSED(w);
}

void TestBoxFeatures::keysIntoOpenPort_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("selected"); // a word of the box is selected first
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("copied"); // the clipboard after the key
    const int ctrl = int(Qt::ControlModifier);
    const int ctrlShift = int(Qt::ControlModifier | Qt::ShiftModifier);
    QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << false << false << QByteArray("\t") << QString();
    QTest::newRow("Escape") << int(Qt::Key_Escape) << 0 << false << false << QByteArray("\x1b") << QString();
    QTest::newRow("Ctrl+A") << int(Qt::Key_A) << ctrl << false << false << QByteArray("\x01") << QString();
    QTest::newRow("Ctrl+Z") << int(Qt::Key_Z) << ctrl << false << false << QByteArray("\x1a") << QString();
    QTest::newRow("Ctrl+X") << int(Qt::Key_X) << ctrl << true << false << QByteArray("\x18") << QString();
    QTest::newRow("Ctrl+C, nothing selected") << int(Qt::Key_C) << ctrl << false << false << QByteArray("\x03")
                                              << QString();
    QTest::newRow("Ctrl+C copies a selection") << int(Qt::Key_C) << ctrl << true << false << QByteArray()
                                               << QStringLiteral("Mode");
    QTest::newRow("Ctrl+Shift+C copies") << int(Qt::Key_C) << ctrlShift << true << false << QByteArray()
                                         << QStringLiteral("Mode");
    QTest::newRow("Tab, echo on") << int(Qt::Key_Tab) << 0 << false << true << QByteArray("\t") << QString();
    QTest::newRow("Ctrl+B, echo on") << int(Qt::Key_B) << ctrl << false << true << QByteArray("\x02") << QString();
}

void TestBoxFeatures::keysIntoOpenPort()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, selected);
    QFETCH(bool, echo);
    QFETCH(QByteArray, sent);
    QFETCH(QString, copied);
    frmTarvel &w = f.newWindow();
    w.modTarvel().EchoOn = echo;
    TerminalBox *term = f.channel(1).box();
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] {
        term->setFocus();
        QTRY_VERIFY(term->hasFocus());
        const QString before = term->text();
        const int at = int(before.indexOf(QStringLiteral("Mode")));
        term->setCursorPosition(at);
        if (selected)
            term->setSelectionLength(4);
        QTest::keyClick(term, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        // A plain letter after it shows where the key's own bytes end.
        QTest::keyClick(term, Qt::Key_Q);
        QCOMPARE(f.pty1->read(int(sent.size()) + 1), sent + "q");
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
        QVERIFY(term->hasFocus()); // Tab did not move it on
        if (echo)
            QCOMPARE(term->text(), before.left(at) + QString::fromLatin1(sent) + QStringLiteral("q") + before.mid(at));
        else
            QCOMPARE(term->text(), before);
    }) });
}

void TestBoxFeatures::pasteIntoOpenPort_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("echo");
    QTest::newRow("Ctrl+V, echo off") << "Ctrl+V" << false;
    QTest::newRow("Ctrl+Shift+V, echo on") << "Ctrl+Shift+V" << true;
    QTest::newRow("context menu, echo on") << "menu" << true;
    QTest::newRow("context menu, echo off") << "menu" << false;
}

// A paste is typed: each character goes out as a key press would send it, in the
// code page, a line break as Enter; the echo rule puts it into the box or not.
void TestBoxFeatures::pasteIntoOpenPort()
{
    QFETCH(QString, how);
    QFETCH(bool, echo);
    frmTarvel &w = f.newWindow();
    w.modTarvel().EchoOn = echo;
    TerminalBox *term = f.channel(1).box();
    QGuiApplication::clipboard()->setText(QStringLiteral("ab\ncก\r\nd"));
    f.driver->clickAndRun("cmdOnOffPort", { W::act([&] {
        term->setFocus();
        const QString before = term->text();
        term->setCursorPosition(4);
        if (how == QLatin1String("Ctrl+V"))
            QTest::keyClick(term, Qt::Key_V, Qt::ControlModifier);
        else if (how == QLatin1String("Ctrl+Shift+V"))
            QTest::keyClick(term, Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
        else
            openContextMenu(term, "actionPaste");
        QCOMPARE(f.pty1->read(7), QByteArray("ab\rc\xA1\rd"));
        if (echo) {
            QCOMPARE(term->text(), before.left(4) + QStringLiteral("ab\r\ncก\r\nd") + before.mid(4));
        } else {
            QCOMPARE(term->text(), before);
            QCOMPARE(term->cursorPosition(), before.size());
        }
    }) });
}

// With the port closed the box is an ordinary text box: a paste edits it, Tab moves on.
void TestBoxFeatures::pasteAndTabWithPortClosed()
{
    f.newWindow();
    TerminalBox *term = f.channel(1).box();
    QGuiApplication::clipboard()->setText(QStringLiteral("x\ny"));
    term->setFocus();
    QTRY_VERIFY(term->hasFocus());
    term->setCursorPosition(term->length());
    QTest::keyClick(term, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(term->text(), QStringLiteral("Mode Event-driven\r\nx\r\ny"));
    QTest::keyClick(term, Qt::Key_Tab);
    QTRY_VERIFY(!term->hasFocus());
    QCOMPARE(term->text(), QStringLiteral("Mode Event-driven\r\nx\r\ny"));
}

void TestBoxFeatures::clearEmptiesTheBox()
{
    f.newWindow();
    TerminalBox *term = f.channel(1).box();
    f.driver->clickAndRun("cmdOnOffPort", {
        W::act([&] { QVERIFY(f.pty1->write(numberedLines("line ", 0, 40))); }),
        W::waitFor("the records", [&] {
            return term->text().contains(QStringLiteral("line 039")) && !term->refreshPending();
        }, [&] {
            term->verticalScrollBar()->setValue(0);
            QVERIFY(!term->followsEnd());
            openContextMenu(term, "actionClear");
            QCOMPARE(term->text(), QString());
            QVERIFY(term->followsEnd());
            QVERIFY(f.pty1->write("after\r"));
        }),
        // The next append measures the empty box: nothing of the old text comes back.
        W::waitFor("the next record", [&] { return !term->text().isEmpty(); },
                   [&] { QCOMPARE(term->text(), QStringLiteral("after\r\n")); }),
    });
}

QTEST_MAIN(TestBoxFeatures)
void TestBoxFeatures::recordsAndTicksRepaintOnlyWhatChanged()
{
    QDateTime now = QDateTime::currentDateTime();
    frmTarvel &w = f.newWindow([&now] { return now; });
    TerminalBox *term = f.channel(1).box();
    PaintedWidgets painted;
    QElapsedTimer sinceBoxPaint;
    auto settle = [] {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    };
    // Nothing that stands still: the form beneath the labels, the labels that did not
    // change, the box's frame, the buttons.
    auto checkStillOnesStayed = [&](const char *what) {
        for (const char *still : { "frmTarvel", "Label2", "txtRXTX", "txtRXTX2", "cmdOnOffPort", "lblOncom", "fraMode" })
            QVERIFY2(!painted.names.contains(QLatin1String(still)), qPrintable(QStringLiteral("%1 repainted %2").arg(QLatin1String(what), QLatin1String(still))));
    };
    f.driver->clickAndRun("cmdOnOffPort", {
        // Enough rows that the scroll bar's handle is as small as it gets: a new row
        // then moves nothing the bar shows.
        W::act([&] { QVERIFY(f.pty1->write(numberedLines("line ", 0, 300))); }),
        W::waitFor("the first records", [&] {
            return term->text().contains(QStringLiteral("line 299")) && !term->refreshPending();
        }, [&] {
            settle();
            qApp->installEventFilter(&painted);
            QVERIFY(f.pty1->write("one more record\r"));
        }),
        W::waitFor("the record", [&] {
            return term->text().contains(QStringLiteral("one more record")) && !term->refreshPending();
        }, [&] {
            settle();
            QVERIFY(painted.names.contains(QStringLiteral("qt_scrollarea_viewport")));
            checkStillOnesStayed("a record");
            painted.names.clear();
            now = now.addSecs(1); // the clocks show a new second
            w.clockTick();
            settle();
            QVERIFY(painted.names.contains(QStringLiteral("Label1")));
            checkStillOnesStayed("a clock tick");
            // The status timer's tick puts the status line back; the next record comes
            // more than a frame after the box's last paint, as records after a tick do.
            w.findChild<QTimer *>(QStringLiteral("Timer1"))->start(0);
            sinceBoxPaint.start();
        }),
        W::waitFor("the status line put back, a frame after the box's paint", [&] {
            return w.findChild<QLabel *>(QStringLiteral("lblStatus"))->text() == QLatin1String("Status Com : ")
                && sinceBoxPaint.elapsed() > 40; // milliseconds
        }, [&] {
            w.findChild<QTimer *>(QStringLiteral("Timer1"))->start(1000);
            settle();
            painted.names.clear();
            QVERIFY(f.pty1->write("a record after the tick\r"));
        }),
        // The record and the status line that now says so come in one repaint: one
        // flush to the screen, not one for each.
        W::waitFor("the record after the tick", [&] {
            return term->text().contains(QStringLiteral("a record after the tick")) && !term->refreshPending();
        }, [&] {
            settle();
            QVERIFY(w.findChild<QLabel *>(QStringLiteral("lblStatus"))->text() != QLatin1String("Status Com : "));
            QVERIFY(painted.names.contains(QStringLiteral("lblStatus")));
            QCOMPARE(painted.pass.value(QStringLiteral("lblStatus")), painted.pass.value(QStringLiteral("qt_scrollarea_viewport")));
            checkStillOnesStayed("a record after a tick");
            qApp->removeEventFilter(&painted);
        }),
    });
}

#include "tst_boxfeatures.moc"
