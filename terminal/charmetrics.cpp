#include "charmetrics.h"

#include <QString>

#include <cmath>

namespace {
// Below the combining marks: these characters look the same shaped or not.
constexpr char16_t PlainEnd = 0x0300;
}

CharMetrics::CharMetrics(const QFont &font)
    : m_font(font)
    , m_metrics(font)
{
    setFont(font);
}

void CharMetrics::setFont(const QFont &font)
{
    m_font = font;
    // Runs are drawn as a whole but measured per character: without kerning both agree.
    m_font.setKerning(false);
    m_metrics = QFontMetricsF(m_font);
    m_cellWidth = m_metrics.horizontalAdvance(QLatin1Char('M'));
    m_lineHeight = std::ceil(m_metrics.lineSpacing()); // whole pixels, so that rows scroll by blitting
    m_ascent = m_metrics.ascent();
    m_cache.assign(0x10000, -1.0f);
    m_rawFont = QRawFont::fromFont(m_font);
    m_glyphs.assign(PlainEnd, -1);
}

quint32 CharMetrics::lookUpGlyph(QChar c) const
{
    const char16_t u = c.unicode();
    if (u >= PlainEnd || isControl(c) || !m_rawFont.isValid())
        return 0;
    qint64 &cached = m_glyphs[u];
    if (cached < 0) {
        const QList<quint32> indexes = m_rawFont.glyphIndexesForString(QString(c));
        cached = indexes.size() == 1 ? indexes.front() : 0;
    }
    return quint32(cached);
}

qreal CharMetrics::measure(const QChar *chars, int i, int length) const
{
    const QChar c = chars[i];
    if (c.isLowSurrogate())
        return 0;
    if (c.isHighSurrogate()) {
        if (i + 1 < length && chars[i + 1].isLowSurrogate())
            return m_metrics.horizontalAdvance(QString(chars + i, 2));
        return m_cellWidth;
    }
    float &cached = m_cache[c.unicode()];
    if (cached < 0) {
        if (isControl(c))
            cached = float(m_cellWidth);
        else
            cached = float(m_metrics.horizontalAdvance(c));
    }
    return cached;
}
