// A label that keeps the paints of its texts against QLabel itself, pixel for pixel as
// each one's paint draws it, through text changes that come back to a kept paint and
// through changes that must drop what was kept. (Also run by hand at QT_SCALE_FACTOR
// 1.5 and 2.)
#include "cachedlabel.h"
#include "controlfactory.h"
#include "labelpixels.h"
#include "testenvironment.h"

#include <QApplication>
#include <QFont>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

namespace {
constexpr int kWidth = 393;  // pixels, as the status line
constexpr int kHeight = 19;  // pixels
constexpr int kGap = 10;     // pixels between the two labels
}

class TestCachedLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void paintsAsQLabel_data();
    void paintsAsQLabel();
    void changesDropKeptPaints_data();
    void changesDropKeptPaints();
    void transparentLabelPaintsAsQLabel();

private:
    // Both labels set up alike by `look`, with `text`.
    void build(const ControlFactory::Look &look, const QString &text);
    void setBoth(const std::function<void(QLabel *)> &change);
    // Pixels where the kept label on the screen differs from QLabel's, after the
    // window has painted what changed.
    int pixelsUnlikeQLabel();

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QWidget> m_host;
    QLabel *m_kept = nullptr;
    QLabel *m_plain = nullptr;
};

void TestCachedLabel::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
}

void TestCachedLabel::init()
{
    m_host = std::make_unique<QWidget>();
    m_host->resize(kWidth + 20, 2 * kHeight + kGap + 20);
}

void TestCachedLabel::cleanup()
{
    m_host.reset();
}

void TestCachedLabel::build(const ControlFactory::Look &look, const QString &text)
{
    // Twips: 15 to a pixel.
    ControlFactory::Look kept = look;
    kept.kind = ControlFactory::LabelKind::KeptPaints;
    ControlFactory::Look plain = look;
    plain.kind = ControlFactory::LabelKind::Plain;
    m_kept = ControlFactory::label(m_host.get(), QStringLiteral("kept"), text, 150, 150, kWidth * 15, kHeight * 15, kept);
    m_plain = ControlFactory::label(m_host.get(), QStringLiteral("plain"), text, 150, (10 + kHeight + kGap) * 15,
                                   kWidth * 15, kHeight * 15, plain);
    QVERIFY(dynamic_cast<CachedLabel *>(m_kept));
    QVERIFY(!dynamic_cast<CachedLabel *>(m_plain));
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
}

void TestCachedLabel::setBoth(const std::function<void(QLabel *)> &change)
{
    change(m_kept);
    change(m_plain);
}

int TestCachedLabel::pixelsUnlikeQLabel()
{
    // The kept label through the kept image once it has one.
    return pixelsUnlike(m_kept, m_plain);
}

void TestCachedLabel::paintsAsQLabel_data()
{
    QTest::addColumn<bool>("bordered");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QColor>("color");
    QTest::newRow("status line") << false << true << true << QColor(0x00, 0x00, 0xFF);
    QTest::newRow("bordered, left") << true << false << true << QColor();
    QTest::newRow("plain weight, red") << false << false << false << QColor(0xFF, 0x00, 0x00);
}

void TestCachedLabel::paintsAsQLabel()
{
    QFETCH(bool, bordered);
    QFETCH(bool, centred);
    QFETCH(bool, bold);
    QFETCH(QColor, color);
    build({ bordered, centred, bold, color }, QStringLiteral("Status Com : "));
    QCOMPARE(pixelsUnlikeQLabel(), 0);
    // Back and forth, as a status line goes: the third and later paints are kept ones.
    const QString receive = QStringLiteral("Status Com :  Receive ");
    const QString blank = QStringLiteral("Status Com : ");
    for (const QString &text : { receive, blank, receive, blank, QStringLiteral("Status Com : Break Signal"), receive }) {
        setBoth([&](QLabel *label) { label->setText(text); });
        QCOMPARE(pixelsUnlikeQLabel(), 0);
    }
}

void TestCachedLabel::changesDropKeptPaints_data()
{
    QTest::addColumn<std::function<void(QLabel *)>>("change");
    QTest::newRow("text colour") << std::function<void(QLabel *)>([](QLabel *label) {
        ControlFactory::setTextColor(label, QColor(0x00, 0x80, 0x00));
    });
    QTest::newRow("background") << std::function<void(QLabel *)>([](QLabel *label) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xC0));
        label->setPalette(palette);
    });
    QTest::newRow("font") << std::function<void(QLabel *)>([](QLabel *label) {
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 3);
        label->setFont(font);
    });
    QTest::newRow("disabled") << std::function<void(QLabel *)>([](QLabel *label) { label->setEnabled(false); });
    QTest::newRow("narrower") << std::function<void(QLabel *)>([](QLabel *label) { label->resize(kWidth / 2, kHeight); });
    QTest::newRow("alignment") << std::function<void(QLabel *)>([](QLabel *label) {
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    });
    QTest::newRow("frame") << std::function<void(QLabel *)>([](QLabel *label) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
    });
}

void TestCachedLabel::changesDropKeptPaints()
{
    QFETCH(std::function<void(QLabel *)>, change);
    build({ false, true, true, QColor(0x00, 0x00, 0xFF) }, QStringLiteral("Status Com : "));
    const QString receive = QStringLiteral("Status Com :  Receive ");
    const QString blank = QStringLiteral("Status Com : ");
    // Both texts kept, then the change, then both texts again.
    for (const QString &text : { receive, blank })
        setBoth([&](QLabel *label) { label->setText(text); });
    QCOMPARE(pixelsUnlikeQLabel(), 0);
    setBoth(change);
    QCOMPARE(pixelsUnlikeQLabel(), 0);
    for (const QString &text : { receive, blank }) {
        setBoth([&](QLabel *label) { label->setText(text); });
        QCOMPARE(pixelsUnlikeQLabel(), 0);
    }
}

void TestCachedLabel::transparentLabelPaintsAsQLabel()
{
    // What lies beneath shows through: nothing is kept, it paints as QLabel does.
    QPalette palette = m_host->palette();
    palette.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xFF));
    m_host->setPalette(palette);
    build({ false, true, true, {} }, QStringLiteral("Status Com : "));
    setBoth([](QLabel *label) { label->setAutoFillBackground(false); });
    for (const QString &text : { QStringLiteral("Status Com :  Receive "), QStringLiteral("Status Com : "),
                                 QStringLiteral("Status Com :  Receive ") }) {
        setBoth([&](QLabel *label) { label->setText(text); });
        QCOMPARE(pixelsUnlikeQLabel(), 0);
    }
}

QTEST_MAIN(TestCachedLabel)
#include "tst_cachedlabel.moc"
