// A label drawn from the glyph atlas against QLabel itself, pixel for pixel, through
// the texts the capture panel shows and through changes of its look.
#include "controlfactory.h"
#include "glyphlabel.h"
#include "labelpixels.h"

#include <QFont>
#include <QFontDatabase>
#include <QTest>
#include <QWidget>

#include <functional>

class TestGlyphLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void paintsAsQLabel_data();
    void paintsAsQLabel();
};

using Change = std::function<void(QLabel *)>;

namespace {
#ifdef Q_OS_WIN
constexpr bool kAtlasDraws = false; // Windows' font engine is QLabel's to draw with
#else
constexpr bool kAtlasDraws = true;
#endif

bool sameButDigits(const QString &one, const QString &other)
{
    if (one.size() != other.size() || one == other)
        return false;
    for (qsizetype i = 0; i < one.size(); ++i) {
        if (one[i] != other[i] && !(one[i].isDigit() && other[i].isDigit()))
            return false;
    }
    return true;
}
}

void TestGlyphLabel::paintsAsQLabel_data()
{
    QTest::addColumn<int>("width");  // twips
    QTest::addColumn<int>("height"); // twips
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<Change>("change"); // made to both halfway
    QTest::addColumn<bool>("glyphsAfter"); // whether the atlas still draws the glyphs after it
    QTest::addColumn<bool>("keepsPlaces"); // whether a text new only in its digits must keep the places
    const Change none = [](QLabel *) {};
    const QStringList counts = { QStringLiteral("Today: 0 records, 0 B"), QStringLiteral("Today: 1 record, 96 B"),
                                 QStringLiteral("Today: 17 records, 1.6 KB"), QStringLiteral("Today: 1,234 records, 118.4 KB"),
                                 QStringLiteral("Today: 98,765 records, 10.9 MB") };
    // One record after another: only digits change, and digits that wrap a line's end.
    const QStringList digits = { QStringLiteral("Today: 15 records, 1.4 KB"), QStringLiteral("Today: 16 records, 1.5 KB"),
                                 QStringLiteral("Today: 17 records, 1.6 KB"), QStringLiteral("Today: 98 records, 9.9 KB"),
                                 QStringLiteral("Today: 11 records, 1.1 KB"), QStringLiteral("Today: 1,111 records, 111.1 KB"),
                                 QStringLiteral("Today: 9,999 records, 999.9 KB"), QStringLiteral("Today: 4,747 records, 474.7 KB") };
    const QStringList last = { QStringLiteral("No record yet"), QStringLiteral("Last record 09:15, just now"),
                               QStringLiteral("Last record 09:16, just now"), QStringLiteral("Last record 12/25 23:59, 3 min ago"),
                               QStringLiteral("Last record 12/25 23:59, 4 min ago"), QStringLiteral("Last record 12:34, 2 h 5 min ago") };
    // Kerned pairs, a word longer than the line, runs of blanks, and what the atlas leaves to QLabel.
    const QStringList odd = { QStringLiteral("AVATAR Wave To Yo LT"), QStringLiteral("Supercalifragilisticexpialidocious word"),
                              QStringLiteral("wide   gaps    between"), QStringLiteral(""),
                              QStringLiteral("Save && quit"), QStringLiteral("two\nlines"), QStringLiteral("<b>not rich</b> text"),
                              QStringLiteral("ภาษาไทย ที่นี่"), QStringLiteral("plain again") };
    const Change monospaced = [](QLabel *label) { label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont)); };
    QTest::newRow("counts") << 1875 << 495 << false << counts << none << true << false;
    QTest::newRow("counts, digits only") << 1875 << 495 << false << digits << none << true << false;
    QTest::newRow("digits only, monospaced") << 1875 << 495 << false << digits << monospaced << true << true;
    QTest::newRow("last record") << 1875 << 495 << false << last << none << true << false;
    // Bold glyphs reach into their neighbours: the atlas blends them as the painter does.
    QTest::newRow("state, bold") << 1875 << 1185 << true << QStringList{ QStringLiteral("Capturing"),
                                                                        QStringLiteral("Holding 3 chunks: the disk is full"),
                                                                        QStringLiteral("Writing to the fallback file") }
                                 << none << true << false;
    QTest::newRow("odd texts") << 1875 << 495 << false << odd << none << true << false;
    QTest::newRow("one line cut short") << 1875 << 210 << false << digits << none << true << false;
    QTest::newRow("larger font") << 1875 << 495 << false << digits << Change([](QLabel *label) {
        QFont font = label->font();
        font.setPointSize(font.pointSize() + 3);
        label->setFont(font);
    }) << true << false;
    QTest::newRow("narrower") << 1875 << 495 << false << digits << Change([](QLabel *label) {
        label->resize(label->width() - 40, label->height());
    }) << true << false;
    QTest::newRow("alarm colours") << 1875 << 495 << true << last << Change([](QLabel *label) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, QColor(0xC0, 0x00, 0x00));
        palette.setColor(QPalette::Window, QColor(0xFF, 0xE0, 0xE0));
        label->setPalette(palette);
    }) << true << false;
    QTest::newRow("no wrap") << 1875 << 495 << false << digits << Change([](QLabel *label) { label->setWordWrap(false); })
                             << true << false;
    QTest::newRow("disabled") << 1875 << 495 << false << counts << Change([](QLabel *label) { label->setEnabled(false); })
                              << false << false;
    QTest::newRow("centred") << 1875 << 495 << false << counts << Change([](QLabel *label) {
        label->setAlignment(Qt::AlignCenter);
    }) << false << false;
    QTest::newRow("framed") << 1875 << 495 << false << counts << Change([](QLabel *label) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }) << false << false;
    QTest::newRow("see-through") << 1875 << 495 << false << counts << Change([](QLabel *label) {
        label->setAutoFillBackground(false);
    }) << false << false;
}

void TestGlyphLabel::paintsAsQLabel()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(bool, bold);
    QFETCH(QStringList, texts);
    QFETCH(Change, change);
    QFETCH(bool, glyphsAfter);
    QFETCH(bool, keepsPlaces);
    LabelPair pair({ .bold = bold }, ControlFactory::LabelKind::FreshText, texts.first(), width, height);
    QLabel *glyphs = pair.made;
    QLabel *plain = pair.plain;
    auto *glyphLabel = dynamic_cast<GlyphLabel *>(glyphs);
    QVERIFY(glyphLabel);
    QVERIFY(!dynamic_cast<GlyphLabel *>(plain));
    for (QLabel *label : { glyphs, plain }) {
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    pair.host->show();
    QVERIFY(QTest::qWaitForWindowExposed(pair.host.get()));
    bool changed = false;
    for (int i = 0; i < texts.size(); ++i) {
        if (i == texts.size() / 2) {
            change(glyphs);
            change(plain);
            changed = true;
            QVERIFY2(pixelsUnlike(glyphs, plain) == 0, "after the change");
        }
        const QString before = glyphs->text();
        glyphs->setText(texts[i]);
        plain->setText(texts[i]);
        QVERIFY2(pixelsUnlike(glyphs, plain) == 0, qPrintable(texts[i]));
        // Only a text new in its digits alone keeps the places of the last.
        if (glyphLabel->keptPlaces())
            QVERIFY2(sameButDigits(before, texts[i]), qPrintable(texts[i]));
        if (kAtlasDraws && keepsPlaces && i > texts.size() / 2 && sameButDigits(before, texts[i]))
            QVERIFY2(glyphLabel->keptPlaces(), qPrintable(texts[i]));
        // The atlas draws every text without mnemonics, line breaks or markup, at one
        // device pixel to a pixel; whether Thai's marks sit on the baseline is the face's.
        if (texts[i].contains(QChar(0x0E32)))
            continue;
        const bool special = texts[i].contains(u'&') || texts[i].contains(u'\n');
        const bool expected = kAtlasDraws && !special && (!changed || glyphsAfter) && glyphs->devicePixelRatioF() == 1.0;
        QVERIFY2(glyphLabel->drewGlyphs() == expected, qPrintable(texts[i]));
    }
}

QTEST_MAIN(TestGlyphLabel)
#include "tst_glyphlabel.moc"
