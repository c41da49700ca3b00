// A clock's label against QLabel itself, pixel for pixel, through the texts a clock
// shows and through changes of its look.
#include "clocklabel.h"
#include "controlfactory.h"
#include "labelpixels.h"

#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include <functional>

class TestClockLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintsAsQLabel_data();
    void paintsAsQLabel();
};

using Change = std::function<void(QLabel *)>;

namespace {
// The region of every paint event the watched widget gets.
class PaintWatch : public QObject
{
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted |= static_cast<QPaintEvent *>(event)->region();
        return false;
    }
    QRegion painted;
};
}

void TestClockLabel::paintsAsQLabel_data()
{
    QTest::addColumn<int>("width");  // twips
    QTest::addColumn<int>("height"); // twips
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Change>("change"); // made to both halfway
    QTest::addColumn<bool>("glyphsAfter"); // whether the clock still draws its glyphs itself after it
    const Change none = [](QLabel *) {};
    const QStringList clock = { QStringLiteral("Time"), QStringLiteral("122226/09:15:30"),
                                QStringLiteral("122226/09:15:31"), QStringLiteral("122226/09:59:59"),
                                QStringLiteral("122326/10:00:00"), QStringLiteral("111126/11:11:11"), QStringLiteral("010127/23:48:17") };
    const QStringList time = { QStringLiteral("Time"), QStringLiteral("09:15:30"), QStringLiteral("09:15:31"),
                               QStringLiteral("18:47:06"), QStringLiteral("11:11:11"), QStringLiteral("23:59:59"), QStringLiteral("00:00:00") };
    QTest::newRow("the clock") << 2055 << 270 << QColor() << clock << none << true;
    QTest::newRow("a channel's clock") << 1335 << 270 << QColor(0x00, 0x00, 0xFF) << time << none << true;
    QTest::newRow("larger font") << 1335 << 270 << QColor(0xC0, 0x00, 0x00) << time << Change([](QLabel *label) {
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 3);
        label->setFont(font);
    }) << true;
    QTest::newRow("wider") << 1335 << 270 << QColor() << time << Change([](QLabel *label) {
        label->resize(label->width() + 37, label->height() + 5);
    }) << true;
    QTest::newRow("another colour") << 1335 << 270 << QColor() << time << Change([](QLabel *label) {
        ControlFactory::setTextColor(label, QColor(0x00, 0x80, 0x00));
    }) << true;
    QTest::newRow("disabled") << 1335 << 270 << QColor() << time << Change([](QLabel *label) { label->setEnabled(false); }) << false;
    QTest::newRow("left-aligned") << 1335 << 270 << QColor() << time << Change([](QLabel *label) {
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }) << false;
}

void TestClockLabel::paintsAsQLabel()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QColor, color);
    QFETCH(QStringList, texts);
    QFETCH(Change, change);
    QFETCH(bool, glyphsAfter);
    const ControlFactory::Look look { .bordered = true, .centred = true, .bold = true, .textColor = color };
    LabelPair pair(look, ControlFactory::LabelKind::Clock, texts.first(), width, height);
    QLabel *clock = pair.made;
    QLabel *plain = pair.plain;
    auto *clockLabel = dynamic_cast<ClockLabel *>(clock);
    QVERIFY(clockLabel);
    QVERIFY(!dynamic_cast<ClockLabel *>(plain));
    pair.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(pair.host.get()));
    PaintWatch watch;
    clock->installEventFilter(&watch);
    bool changed = false;
    for (int i = 0; i < texts.size(); ++i) {
        if (i == texts.size() / 2) {
            change(clock);
            change(plain);
            changed = true;
            QCOMPARE(pixelsUnlike(clock, plain), 0);
        }
        const QImage before = clock->grab().toImage();
        const QRect area = clockLabel->changedArea(clock->text(), texts[i]);
        const bool same = clock->text() == texts[i];
        watch.painted = QRegion();
        ClockLabel::showTime(clock, texts[i]);
        plain->setText(texts[i]);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The window repainted the changed glyphs' place only, or all within the frame, as QLabel does.
        QCOMPARE(watch.painted, same ? QRegion() : area.isNull() ? QRegion(clock->contentsRect()) : QRegion(area));
        // A new second, drawn as glyphs: a digit or two, not the label.
        if (i == 2 && clockLabel->drewGlyphs())
            QVERIFY2(!area.isNull() && area.width() < clock->contentsRect().width() / 3, qPrintable(texts[i]));
        if (!area.isNull()) {
            // What was there, with only that place painted again, is the whole new paint.
            QImage partial = before;
            QPainter painter(&partial);
            clock->render(&painter, area.topLeft(), QRegion(area));
            painter.end();
            QCOMPARE(imagesUnlike(partial, plain->grab().toImage()), 0);
        }
        QVERIFY2(pixelsUnlike(clock, plain) == 0, qPrintable(texts[i]));
        // "Time" is no clock's text; the times are, in the form's face, at one device
        // pixel to a pixel.
        QCOMPARE(clockLabel->drewGlyphs(), i > 0 && (!changed || glyphsAfter) && clock->devicePixelRatioF() == 1.0);
    }
}

QTEST_MAIN(TestClockLabel)
#include "tst_clocklabel.moc"
