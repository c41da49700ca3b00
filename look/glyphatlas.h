#pragma once

#include <QColor>
#include <QRawFont>

#include <vector>

class QImage;
class QPainter;

// Glyphs drawn once by Qt's own painter, in one pair of colours at each quarter-pixel
// position (at whole pixels only, for a face the painter puts on whole pixels), and
// then put onto rows by copying bytes. A row of a call record holds a
// hundred glyphs, and the painter's blend of each one on every paint cost more than
// the rest of the paint together.
class GlyphAtlas
{
public:
    static constexpr int Phases = 4; // positions per pixel

    // Whether rows put together apart land as they are on the painter's device: one of
    // plain pixels, moved by whole pixels at most.
    static bool composesFor(const QPainter &painter);

    // The face, its ascent and the row height (pixels) the glyphs are drawn for; a
    // change drops what was drawn before.
    void setFont(const QRawFont &font, qreal ascent, int rowHeight);
    void setColors(const QColor &text, const QColor &base);
    quint32 base() const { return m_base.rgb(); }

    // A row's glyphs go in from left to right after startRow(), onto an RGB32 image of
    // the row height that holds the base colour where nothing was drawn yet, and whose
    // left edge is at originX (pixels, in the coordinates the positions are in: the
    // quarter a glyph is drawn at depends on them). The image must outlive the row.
    void startRow(QImage &row, int originX);
    // Draws the glyph with its pen at x on the row; where glyphs overlap, the later is
    // blended over the earlier as the painter blends it.
    void draw(quint32 glyph, qreal x);

private:
    struct Glyph
    {
        int left = 0;  // pixels from the pen's whole pixel to the first column with ink
        int width = 0; // pixels; 0 for a glyph without ink
        std::vector<quint8> coverage; // width * row height, as the painter blends it
        std::vector<quint32> drawn;   // what the painter drew over the base colour
        std::vector<quint32> padded;  // the same in rows of CopyWidth, when it is that narrow
    };
    static constexpr int CopyWidth = 8; // pixels

    const Glyph &glyph(quint32 index, int phase)
    {
        const size_t key = size_t(index) * Phases + size_t(phase);
        if (key < m_slots.size() && m_slots[key] >= 0)
            return m_glyphs[size_t(m_slots[key])];
        return add(index, phase);
    }
    const Glyph &add(quint32 index, int phase);
    Glyph render(quint32 index, int phase) const;

    // Whether the painter puts the face's glyphs at fractions of a pixel; a fully
    // hinted face it puts on the whole pixel left of the position.
    static bool placesAtFractions(const QRawFont &font);

    QRawFont m_font;
    bool m_fractions = true;
    qreal m_ascent = 0;  // pixels
    int m_rowHeight = 0; // pixels
    QColor m_text;
    QColor m_base;
    // Looked up for every glyph of every row: a plain table, by glyph index * Phases
    // + phase, of places in m_glyphs (-1: not drawn yet).
    std::vector<int> m_slots;
    std::vector<Glyph> m_glyphs;
    // The row being put together.
    uchar *m_bits = nullptr;
    qsizetype m_stride = 0; // bytes
    int m_rowWidth = 0;     // pixels
    int m_rowRows = 0;      // pixels
    int m_originX = 0;      // pixels
    int m_inkRight = 0;     // pixels; the row image's rightmost column with ink so far
};
