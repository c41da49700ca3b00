#include "glyphlabel.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPaintEvent>
#include <QPainter>
#include <QSet>
#include <QStyleOption>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace {
constexpr qreal kSamePlace = 1.0 / 128; // pixels: finer than the layout's 1/64
#ifdef Q_OS_WIN
// Windows' font engine blends glyphs other than the atlas does where they overlap and
// places them at other fractions (seen under wine): QLabel draws there.
constexpr bool kAtlasMatchesPainter = false;
#else
constexpr bool kAtlasMatchesPainter = true;
#endif

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Characters QLabel's drawing changes before it lays the text out (tabs, line breaks,
// mnemonics), which the atlas's path leaves to it.
bool hasSpecialCharacters(const QString &text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return c == u'&' || c == u'\t' || c == u'\n' || c == u'\r' || c == QChar::LineSeparator;
    });
}

quint32 pairKey(QChar first, QChar second)
{
    return quint32(first.unicode()) << 16 | second.unicode();
}

// The same characters but for digits, which may differ.
bool sameShape(const QString &one, const QString &other)
{
    if (one.size() != other.size())
        return false;
    for (qsizetype i = 0; i < one.size(); ++i) {
        if (isDigit(one[i]) != isDigit(other[i]) || (!isDigit(one[i]) && one[i] != other[i]))
            return false;
    }
    return true;
}
}

bool GlyphLabel::drawable() const
{
    const QString shown = text();
    const bool plain = textFormat() == Qt::PlainText || (textFormat() == Qt::AutoText && !Qt::mightBeRichText(shown));
    // Opaque, so that the atlas's base colour is what lies under the glyphs.
    return kAtlasMatchesPainter && plain && autoFillBackground() && palette().brush(backgroundRole()).style() == Qt::SolidPattern
        && palette().color(backgroundRole()).alpha() == 255 && isEnabled() && pixmap().isNull() && !movie()
        && frameWidth() == 0 && margin() == 0 && indent() <= 0 && alignment() == (Qt::AlignLeft | Qt::AlignTop)
        && layoutDirection() == Qt::LeftToRight && !shown.isRightToLeft() && !hasSpecialCharacters(shown);
}

GlyphLabel::Layout GlyphLabel::laidOut(const QString &shown, const QRect &area)
{
    Layout layout;
    layout.text = shown;
    layout.font = font();
    layout.width = area.width();
    layout.wrap = wordWrap();

    // As the style has QPainter draw a label's text: left to right, lines on whole
    // pixels one leading apart, as many as start inside the area.
    QTextLayout text(shown, layout.font, this);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft);
    text.setTextOption(option);
    text.setCacheEnabled(true);
    const qreal lineWidth = layout.wrap ? std::max(0, area.width()) : qreal(0x01000000); // pixels
    const qreal leading = QFontMetricsF(layout.font, this).leading();
    qreal height = -leading;
    text.beginLayout();
    for (;;) {
        QTextLine line = text.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        height = std::ceil(height + leading);
        line.setPosition(QPointF(0, height));
        height += line.ascent() + line.descent();
        if (height >= area.height())
            break;
    }
    text.endLayout();

    layout.drawable = true;
    bool glyphPerCharacter = true;
    for (int i = 0; i < text.lineCount() && layout.drawable; ++i) {
        const QTextLine line = text.lineAt(i);
        Line row;
        row.top = int(line.y());
        row.ascent = line.ascent();
        row.height = int(std::ceil(line.y() + line.ascent() + line.descent())) - row.top;
        row.start = line.textStart();
        for (const QGlyphRun &run : line.glyphRuns()) {
            if (!layout.face.isValid())
                layout.face = run.rawFont();
            const QList<QPointF> positions = run.positions();
            // One face, every glyph on the baseline: what a row of the atlas holds.
            layout.drawable = run.rawFont() == layout.face
                && std::all_of(positions.cbegin(), positions.cend(),
                               [&](const QPointF &p) { return p.y() == line.y() + line.ascent(); });
            if (!layout.drawable)
                break;
            row.glyphs += run.glyphIndexes();
            for (const QPointF &p : positions)
                row.positions.append(QPointF(p.x(), p.y() - row.top));
        }
        // A line's trailing blanks have no glyphs.
        int drawn = line.textLength();
        while (drawn > 0 && shown[row.start + drawn - 1] == u' ')
            --drawn;
        glyphPerCharacter = glyphPerCharacter && row.glyphs.size() == drawn;
        layout.lines.append(row);
    }
    layout.digitsSwappable = layout.drawable && glyphPerCharacter && measureDigitPairs(layout);
    return layout;
}

bool GlyphLabel::measureDigitPairs(Layout &layout)
{
    const QList<quint32> digits = layout.face.glyphIndexesForString(QStringLiteral("0123456789"));
    if (digits.size() != 10 || digits.contains(0))
        return false;
    const QList<QPointF> advances = layout.face.advancesForGlyphIndexes(digits);
    if (std::any_of(advances.cbegin(), advances.cend(),
                    [&](const QPointF &a) { return std::abs(a.x() - advances.front().x()) > kSamePlace; }))
        return false;
    layout.digits = digits;
    if (m_kernedFont != layout.font) {
        m_kernedFont = layout.font;
        m_kerning.clear();
        m_measuredNeighbours.clear();
        m_measuredDigitPairs = false;
    }
    // Every digit beside every character that stands beside a digit here, and beside
    // every digit when two stand together, laid out once: how far the face's kerning
    // moves each such pair from where the glyphs' own advances put it.
    QSet<QChar> neighbours;
    bool digitPairs = false;
    const QString &text = layout.text;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isDigit(text[i]))
            continue;
        for (qsizetype j : { i - 1, i + 1 }) {
            if (j < 0 || j >= text.size())
                continue;
            if (isDigit(text[j]))
                digitPairs = true;
            else if (!m_measuredNeighbours.contains(text[j]))
                neighbours.insert(text[j]);
        }
    }
    QString probe;
    for (QChar n : neighbours) {
        probe += n;
        for (char d = '0'; d <= '9'; ++d)
            probe += QLatin1Char(d) + QString(n);
    }
    if (digitPairs && !m_measuredDigitPairs) {
        for (int pair = 0; pair < 100; ++pair)
            probe += QString::number(pair / 10) + QString::number(pair % 10);
    }
    if (probe.isEmpty())
        return true;
    QTextLayout probeLayout(probe, layout.font, this);
    probeLayout.beginLayout();
    QTextLine line = probeLayout.createLine();
    line.setLineWidth(qreal(0x01000000));
    probeLayout.endLayout();
    QList<quint32> glyphs;
    QList<QPointF> positions;
    for (const QGlyphRun &run : line.glyphRuns()) {
        if (run.rawFont() != layout.face)
            return false;
        glyphs += run.glyphIndexes();
        positions += run.positions();
    }
    if (glyphs.size() != probe.size())
        return false;
    const QList<QPointF> own = layout.face.advancesForGlyphIndexes(glyphs);
    for (qsizetype i = 0; i + 1 < probe.size(); ++i) {
        if (isDigit(probe[i]) || isDigit(probe[i + 1]))
            m_kerning.insert(pairKey(probe[i], probe[i + 1]), positions[i + 1].x() - positions[i].x() - own[i].x());
    }
    m_measuredNeighbours.unite(neighbours);
    m_measuredDigitPairs = m_measuredDigitPairs || digitPairs;
    return true;
}

bool GlyphLabel::swapDigits(const QString &shown)
{
    if (!m_layout.digitsSwappable || !sameShape(m_layout.text, shown))
        return false;
    // The places stay only where every pair with a digit kerns as it did.
    const QString &before = m_layout.text;
    for (const Line &line : m_layout.lines) {
        for (qsizetype i = line.start; i + 1 < line.start + line.glyphs.size(); ++i) {
            if (!isDigit(shown[i]) && !isDigit(shown[i + 1]))
                continue;
            const auto was = m_kerning.constFind(pairKey(before[i], before[i + 1]));
            const auto now = m_kerning.constFind(pairKey(shown[i], shown[i + 1]));
            if (was == m_kerning.cend() || now == m_kerning.cend() || std::abs(*was - *now) > kSamePlace)
                return false;
        }
    }
    for (Line &line : m_layout.lines) {
        for (qsizetype i = 0; i < line.glyphs.size(); ++i) {
            const QChar c = shown[line.start + i];
            if (isDigit(c))
                line.glyphs[i] = m_layout.digits[c.unicode() - u'0'];
        }
    }
    m_layout.text = shown;
    return true;
}

const GlyphLabel::Layout &GlyphLabel::layoutFor(const QRect &area)
{
    const QString shown = text();
    const bool sameBox = m_layout.width == area.width() && m_layout.wrap == wordWrap() && m_layout.font == font();
    if (sameBox && m_layout.text == shown)
        return m_layout;
    m_keptPlaces = sameBox && swapDigits(shown);
    if (!m_keptPlaces)
        m_layout = laidOut(shown, area);
    return m_layout;
}

void GlyphLabel::drawLines(QPainter &painter, const QRect &area, const QColor &text, const QColor &base)
{
    for (const Line &line : m_layout.lines) {
        const int visible = std::min(line.height, area.height() - line.top); // pixels
        if (visible <= 0 || line.glyphs.isEmpty())
            continue;
        m_atlas.setFont(m_layout.face, line.ascent, line.height);
        m_atlas.setColors(text, base);
        if (m_row.width() < area.width() || m_row.height() != line.height)
            m_row = QImage(std::max(area.width(), m_row.width()), line.height, QImage::Format_RGB32);
        m_row.fill(m_atlas.base());
        m_atlas.startRow(m_row, area.left());
        for (qsizetype i = 0; i < line.glyphs.size(); ++i)
            m_atlas.draw(line.glyphs[i], area.left() + line.positions[i].x());
        painter.drawImage(QPoint(area.left(), area.top() + line.top), m_row, QRect(0, 0, area.width(), visible));
    }
}

void GlyphLabel::paintEvent(QPaintEvent *event)
{
    m_drewGlyphs = false;
    if (!drawable()) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    const Layout &layout = layoutFor(area);
    {
        QPainter painter(this);
        if (GlyphAtlas::composesFor(painter) && layout.drawable) {
            QStyleOption option;
            option.initFrom(this);
            drawLines(painter, area, option.palette.color(foregroundRole()), palette().color(backgroundRole()));
            m_drewGlyphs = true;
            return;
        }
    }
    QLabel::paintEvent(event);
}
