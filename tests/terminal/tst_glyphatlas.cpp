/*
 * Draws one row of text twice, with QPainter and with GlyphAtlas, and counts the pixels that
 * differ. layOut() works out the glyphs and their positions once for both, so a difference comes
 * from the drawing and not from the layout. The atlas gets its font and colours first, then
 * startRow() with the image to fill, then one draw() for each glyph.
 */
#include "charmetrics.h"
#include "glyphatlas.h"
#include "terminalfont.h"

#include <QGlyphRun>
#include <QPainter>
#include <QtTest>

#include <cmath>

// Rows put together from the atlas must come out as the painter draws the same
// glyphs at the same positions, wherever the part of the row being put together starts.
class TestGlyphAtlas : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rowsLookAsThePainterDrawsThem_data();
    void rowsLookAsThePainterDrawsThem();
    void newColoursAndFontsAreDrawnAfresh();
};

namespace {
constexpr int Width = 520; // pixels

// The two lists run in parallel: entry i of one belongs to entry i of the other. Spaces have no
// entry, so there can be fewer entries than characters.
struct Row
{
    QList<quint32> glyphs;
    QList<QPointF> positions;
};

// Adds up the advances from start without rounding, so fractions carry on from glyph to glyph. The
// y of each position is the ascent, which puts the baseline that far below the top of the image.
Row layOut(const CharMetrics &metrics, const QString &text, qreal start)
{
    Row row;
    qreal x = start;
    for (int i = 0; i < text.size(); ++i) {
        // A space draws nothing, but its advance below still counts and leaves the gap.
        if (text[i] != u' ') {
            row.glyphs.append(metrics.plainGlyph(text[i]));
            row.positions.append(QPointF(x, metrics.ascent()));
        }
        x += metrics.advance(text.constData(), i, int(text.size()));
    }
    return row;
}

QImage byPainter(const CharMetrics &metrics, const Row &row, const QColor &text, const QColor &base)
{
    // Same format, fill and height as the atlas image gets, so that only the glyphs can make a
    // difference.
    QImage image(Width, int(metrics.lineHeight()), QImage::Format_RGB32);
    image.fill(base);
    QPainter painter(&image);
    painter.setPen(text);
    QGlyphRun run;
    run.setRawFont(metrics.rawFont());
    run.setGlyphIndexes(row.glyphs);
    run.setPositions(row.positions);
    // The positions already count from the left edge of the row, so the run itself is drawn at the
    // origin.
    painter.drawGlyphRun(QPointF(), run);
    return image;
}

// Puts together only the columns from originX to originX + width - 1 of the row. The glyph
// positions stay those of the whole row; startRow() tells the atlas where the part begins.
QImage byAtlas(GlyphAtlas &atlas, const Row &row, int originX, int width, int height, const QColor &base)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(base);
    atlas.startRow(image, originX);
    // Glyphs wholly outside the part are passed too. Only x is given, since the atlas got the
    // ascent in setFont().
    for (int i = 0; i < row.glyphs.size(); ++i)
        atlas.draw(row.glyphs[i], row.positions[i].x());
    return image;
}

// Column 0 of actual is held against column originX of expected, so expected must be at least
// originX + actual.width() wide: a part of 23 pixels at 201 reads columns 201 to 223.
int differingPixels(const QImage &expected, const QImage &actual, int originX)
{
    int differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            differing += expected.pixel(originX + x, y) != actual.pixel(x, y);
    return differing;
}
}

void TestGlyphAtlas::rowsLookAsThePainterDrawsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qreal>("start"); // pixels
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("base");
    QTest::addColumn<int>("originX"); // pixels; where the part put together starts
    QTest::addColumn<bool>("lightHinting"); // the face with fractional advances, drawn at quarter pixels

    const QString record = QStringLiteral("000123 12/24 11:23 0012 01 0812345678   *  ~!@#$%^&(){}[]|\\;:'\",.<>?");
    const QColor green(0xc0, 0xff, 0xc0);
    QTest::newRow("a record, black on green") << record << 3.0 << QColor(Qt::black) << green << 0 << false;
    // Each quarter pixel, and the 1/64 just below one, where the painter already
    // takes the next quarter of a face it places at fractions, and still the pixel
    // before of one it puts on whole pixels.
    for (bool light : { false, true }) {
        // 3.984375 is 4 - 1/64, and 3.1 lies between two quarters.
        for (qreal start : { 3.25, 3.5, 3.75, 3.984375, 3.1 })
            QTest::newRow(qPrintable(QStringLiteral("starting at %1%2").arg(start).arg(light ? ", light hinting" : "")))
                << record << start << QColor(Qt::black) << green << 0 << light;
    }
    QTest::newRow("red on green") << record << 3.0 << QColor(Qt::red) << green << 0 << false;
    QTest::newRow("white on blue") << record << 3.0 << QColor(Qt::white) << QColor(Qt::darkBlue) << 0 << false;
    QTest::newRow("underscores and accents") << QStringLiteral("a_b__c___ ÅÉÎõü ß ¿¡ ÿ") << 3.0 << QColor(Qt::black) << green << 0 << false;
    QTest::newRow("a narrow part in the middle") << record << 3.0 << QColor(Qt::black) << green << 201 << false;
    // Glyphs that begin left of column 94 and reach past it must show just their right-hand part.
    QTest::newRow("a part starting inside a glyph") << record << 3.0 << QColor(Qt::black) << green << 94 << false;
    QTest::newRow("a part starting inside a glyph, light hinting") << record << 3.0 << QColor(Qt::black) << green << 94 << true;
}

void TestGlyphAtlas::rowsLookAsThePainterDrawsThem()
{
    QFETCH(QString, text);
    QFETCH(qreal, start);
    QFETCH(QColor, ink);
    QFETCH(QColor, base);
    QFETCH(int, originX);
    QFETCH(bool, lightHinting);

    QFont face = TerminalFont::face();
    // Hinting only vertically leaves the widths unrounded, which gives the fractional advances
    // these rows are about.
    if (lightHinting)
        face.setHintingPreference(QFont::PreferVerticalHinting);
    const CharMetrics metrics(face);
    // Without a fractional cell width the row would pass without testing placement at fractions.
    if (lightHinting)
        QVERIFY(metrics.cellWidth() != std::floor(metrics.cellWidth())); // a face placed at fractions
    const int height = int(metrics.lineHeight());
    GlyphAtlas atlas;
    atlas.setFont(metrics.rawFont(), metrics.ascent(), height);
    atlas.setColors(ink, base);
    const Row row = layOut(metrics, text, start);
    const QImage expected = byPainter(metrics, row, ink, base);
    const int width = originX == 0 ? Width : 23;
    const QImage actual = byAtlas(atlas, row, originX, width, height, base);
    QCOMPARE(differingPixels(expected, actual, originX), 0);
    // Something was drawn at all: the comparison is not of two blank rows.
    QVERIFY(expected.copy(originX, 0, width, height) != byAtlas(atlas, Row(), originX, width, height, base));
}

// One atlas serves all the checks, and each step changes one thing: the ink, then the base, then
// the font. A glyph picture kept from the step before would show up as differing pixels.
void TestGlyphAtlas::newColoursAndFontsAreDrawnAfresh()
{
    CharMetrics metrics(TerminalFont::face());
    GlyphAtlas atlas;
    const QString text = QStringLiteral("Call 0812345678");
    const QColor green(0xc0, 0xff, 0xc0);
    // metrics is captured by reference, so after setFont() the height, the glyphs and the layout
    // all follow the larger font. A failing QCOMPARE returns from the lambda only, and the later
    // checks still run.
    auto check = [&](const QColor &ink, const QColor &base) {
        const int height = int(metrics.lineHeight());
        atlas.setFont(metrics.rawFont(), metrics.ascent(), height);
        atlas.setColors(ink, base);
        const Row row = layOut(metrics, text, 3.0);
        QCOMPARE(differingPixels(byPainter(metrics, row, ink, base), byAtlas(atlas, row, 0, Width, height, base), 0), 0);
    };
    check(Qt::black, green);
    check(Qt::blue, green);
    check(Qt::blue, Qt::yellow);
    QFont larger = TerminalFont::face();
    larger.setPointSizeF(larger.pointSizeF() * 2);
    metrics.setFont(larger);
    check(Qt::blue, Qt::yellow);
}

// Fonts and glyph drawing need a GUI application object, which this main creates.
QTEST_MAIN(TestGlyphAtlas)
#include "tst_glyphatlas.moc"
