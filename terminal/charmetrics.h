#pragma once

#include <QChar>
#include <QFont>
#include <QFontMetricsF>
#include <QRawFont>

#include <vector>

// Advance widths of single characters, cached per code, for wrapping and caret
// placement. Control characters get a cell of their own, since the box draws them as
// small glyphs.
class CharMetrics
{
public:
    explicit CharMetrics(const QFont &font = QFont());

    void setFont(const QFont &font);
    const QFont &font() const { return m_font; }

    // Width of the character at chars[i] of a text of that length; a surrogate pair
    // is carried by its first half.
    qreal advance(const QChar *chars, int i, int length) const
    {
        // Asked for every character of every row painted: the cached width inline.
        const float cached = m_cache[chars[i].unicode()];
        return cached >= 0 && !chars[i].isSurrogate() ? qreal(cached) : measure(chars, i, length);
    }
    qreal cellWidth() const { return m_cellWidth; }
    qreal lineHeight() const { return m_lineHeight; }
    qreal ascent() const { return m_ascent; }

    // The glyph of a character that needs no shaping (Latin and its neighbours, no
    // marks) in the font's own face, or 0 when it needs shaping or another face.
    quint32 plainGlyph(QChar c) const
    {
        const char16_t u = c.unicode();
        return u < m_glyphs.size() && m_glyphs[u] >= 0 ? quint32(m_glyphs[u]) : lookUpGlyph(c);
    }
    const QRawFont &rawFont() const { return m_rawFont; }

    static bool isControl(QChar c)
    {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u < 0xa0);
    }

private:
    qreal measure(const QChar *chars, int i, int length) const;
    quint32 lookUpGlyph(QChar c) const;

    QFont m_font;
    QFontMetricsF m_metrics;
    qreal m_cellWidth = 0;  // pixels
    qreal m_lineHeight = 0; // pixels
    qreal m_ascent = 0;     // pixels
    mutable std::vector<float> m_cache; // pixels, negative while not yet measured
    QRawFont m_rawFont;
    mutable std::vector<qint64> m_glyphs; // glyph indexes of plain characters, -1 while not yet looked up
};
