#include "glyphatlas.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {
quint32 blend(quint32 under, quint32 ink, int coverage)
{
    // As the raster engine blends a glyph's coverage onto 32-bit pixels: two channels
    // at a time, divided by 255 with its rounding.
    const quint32 a = quint32(coverage);
    const quint32 b = 255 - a;
    quint32 t = (ink & 0xff00ff) * a + (under & 0xff00ff) * b;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    quint32 x = ((ink >> 8) & 0xff00ff) * a + ((under >> 8) & 0xff00ff) * b;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}
}

bool GlyphAtlas::composesFor(const QPainter &painter)
{
    return painter.deviceTransform().type() <= QTransform::TxTranslate && painter.device()->devicePixelRatioF() == 1.0;
}

void GlyphAtlas::setFont(const QRawFont &font, qreal ascent, int rowHeight)
{
    if (font == m_font && ascent == m_ascent && rowHeight == m_rowHeight)
        return;
    m_font = font;
    m_fractions = placesAtFractions(font);
    m_ascent = ascent;
    m_rowHeight = rowHeight;
    m_slots.clear();
    m_glyphs.clear();
}

void GlyphAtlas::setColors(const QColor &text, const QColor &base)
{
    if (text == m_text && base == m_base)
        return;
    m_text = text;
    m_base = base;
    m_slots.clear();
    m_glyphs.clear();
}

bool GlyphAtlas::placesAtFractions(const QRawFont &font)
{
    const QList<quint32> bar = font.glyphIndexesForString(QStringLiteral("|"));
    if (bar.size() != 1 || bar.front() == 0)
        return true;
    // A vertical bar drawn half a pixel apart: the same pixels unless the painter
    // places it at the fraction.
    auto drawnAt = [&](qreal x) {
        const int size = int(std::ceil(font.pixelSize())) * 2 + 4; // pixels
        QImage cell(size, size, QImage::Format_RGB32);
        cell.fill(Qt::white);
        QPainter painter(&cell);
        painter.setPen(Qt::black);
        QGlyphRun run;
        run.setRawFont(font);
        run.setGlyphIndexes(bar);
        run.setPositions({ QPointF(x, font.ascent() + 1) });
        painter.drawGlyphRun(QPointF(), run);
        painter.end();
        return cell;
    };
    return drawnAt(2) != drawnAt(2.5);
}

GlyphAtlas::Glyph GlyphAtlas::render(quint32 index, int phase) const
{
    // Room on both sides for whatever spills out of the advance ('_', italics).
    const int pad = m_rowHeight; // pixels
    const int advance = int(std::ceil(m_font.advancesForGlyphIndexes(QList<quint32>{ index }).value(0).x()));
    const quint32 base = m_base.rgb();
    // The glyph drawn by the painter at its phase, in the pen's colour on the paper's.
    auto drawn = [&](const QColor &pen, const QColor &paper) {
        QImage image(2 * pad + std::max(advance, 1), m_rowHeight, QImage::Format_RGB32);
        image.fill(paper);
        QPainter painter(&image);
        painter.setPen(pen);
        QGlyphRun run;
        run.setRawFont(m_font);
        run.setGlyphIndexes({ index });
        run.setPositions({ QPointF(pad + qreal(phase) / Phases, m_ascent) });
        painter.drawGlyphRun(QPointF(), run);
        painter.end();
        return image;
    };
    const QImage cell = drawn(m_text, m_base);
    // The glyph's coverage, exactly: the same glyph in white on black.
    const QImage mask = drawn(Qt::white, Qt::black);

    int first = cell.width();
    int last = -1;
    for (int y = 0; y < cell.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(mask.constScanLine(y));
        for (int x = 0; x < cell.width(); ++x) {
            if ((line[x] & 0xff) != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    Glyph glyph;
    if (last < first)
        return glyph;
    glyph.left = first - pad;
    glyph.width = last - first + 1;
    glyph.coverage.resize(size_t(glyph.width) * m_rowHeight);
    glyph.drawn.resize(glyph.coverage.size());
    for (int y = 0; y < m_rowHeight; ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(cell.constScanLine(y)) + first;
        const auto *covered = reinterpret_cast<const quint32 *>(mask.constScanLine(y)) + first;
        for (int x = 0; x < glyph.width; ++x) {
            glyph.coverage[size_t(y) * glyph.width + x] = quint8(covered[x] & 0xff);
            glyph.drawn[size_t(y) * glyph.width + x] = line[x] | 0xff000000u;
        }
    }
    if (glyph.width <= CopyWidth) {
        glyph.padded.assign(size_t(CopyWidth) * m_rowHeight, base | 0xff000000u);
        for (int y = 0; y < m_rowHeight; ++y)
            std::copy_n(glyph.drawn.data() + size_t(y) * glyph.width, glyph.width,
                        glyph.padded.data() + size_t(y) * CopyWidth);
    }
    return glyph;
}

const GlyphAtlas::Glyph &GlyphAtlas::add(quint32 index, int phase)
{
    const size_t key = size_t(index) * Phases + size_t(phase);
    if (key >= m_slots.size())
        m_slots.resize(key + 1, -1);
    m_slots[key] = int(m_glyphs.size());
    m_glyphs.push_back(render(index, phase));
    return m_glyphs.back();
}

void GlyphAtlas::startRow(QImage &row, int originX)
{
    // bits() once a row: it checks for a shared copy on every call.
    m_bits = row.bits();
    m_stride = row.bytesPerLine();
    m_rowWidth = row.width();
    m_rowRows = row.height();
    m_originX = originX;
    m_inkRight = INT_MIN;
}

void GlyphAtlas::draw(quint32 index, qreal x)
{
    // Whole pixel and quarter as the painter splits a position: in 1/64 pixels,
    // cut off, with 1/64 added before the quarter is taken; or the whole pixel alone.
    const int fixed = int(x * 64);
    int whole = fixed >> 6;
    int phase = m_fractions ? (((fixed & 63) + 1) * Phases) >> 6 : 0;
    if (phase == Phases) {
        ++whole;
        phase = 0;
    }
    const Glyph &g = glyph(index, phase);
    if (g.width == 0)
        return;
    const int x0 = whole - m_originX + g.left;
    const int from = std::max(0, -x0);
    const int to = std::min(g.width, m_rowWidth - x0);
    if (from >= to)
        return;
    const int height = std::min(m_rowHeight, m_rowRows);
    uchar *bits = m_bits;
    const qsizetype stride = m_stride;
    // Clear of every glyph drawn so far, the painter's pixels go in as they are: they
    // hold the base colour wherever the glyph has no ink.
    const int inkBefore = m_inkRight;
    const bool clear = x0 + from > inkBefore;
    m_inkRight = std::max(m_inkRight, x0 + to - 1);
    if (clear && !g.padded.empty() && from == 0 && x0 + CopyWidth <= m_rowWidth) {
        // A narrow glyph goes in as whole rows of CopyWidth pixels, a copy of fixed size
        // the compiler does in a few moves; the padding is base colour, and right of
        // this glyph there is nothing drawn yet.
        for (int y = 0; y < height; ++y)
            std::memcpy(reinterpret_cast<quint32 *>(bits + y * stride) + x0,
                        g.padded.data() + size_t(y) * CopyWidth, CopyWidth * sizeof(quint32));
        return;
    }
    if (clear) {
        const size_t bytes = size_t(to - from) * sizeof(quint32);
        for (int y = 0; y < height; ++y)
            std::memcpy(reinterpret_cast<quint32 *>(bits + y * stride) + x0 + from,
                        g.drawn.data() + size_t(y) * g.width + from, bytes);
        return;
    }
    const quint32 base = m_base.rgb() | 0xff000000u;
    const quint32 ink = m_text.rgb() | 0xff000000u;
    // Only the columns up to the ink already drawn can overlap it; those right of it
    // are copied as a clear glyph's are.
    const int overlapTo = std::clamp(inkBefore - x0 + 1, from, to);
    const size_t clearBytes = size_t(to - overlapTo) * sizeof(quint32);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<quint32 *>(bits + y * stride) + x0;
        const quint8 *coverage = g.coverage.data() + size_t(y) * g.width;
        const quint32 *drawn = g.drawn.data() + size_t(y) * g.width;
        for (int c = from; c < overlapTo; ++c) {
            const int a = coverage[c];
            if (a == 0)
                continue;
            quint32 &pixel = line[c];
            // Over the bare base the painter's own pixel; over another glyph a blend.
            pixel = pixel == base ? drawn[c] : blend(pixel, ink, a);
        }
        if (clearBytes)
            std::memcpy(line + overlapTo, drawn + overlapTo, clearBytes);
    }
}
