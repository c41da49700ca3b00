#pragma once

#include "glyphatlas.h"

#include <QFont>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointF>
#include <QRawFont>
#include <QString>

// A label whose text is new most times it is painted, as a count of today's records
// is after every record. Qt lays a text out as QLabel has it drawn (the same lines,
// kerning and places); a later text that differs only in its digits, in a face whose
// digits are all as wide, where every pair with a digit kerns as before, keeps those
// places with the new digits' glyphs. The glyphs then go in from an atlas instead of being blended
// one by one. Layout and blend were most of such a label's paint. Only an opaque,
// enabled, frameless label of plain text aligned top left, without margin, indent,
// mnemonics, tabs or line breaks of its own, in one face with every glyph on the
// baseline, is drawn so; any other paints as QLabel does, and every label does on
// Windows, whose font engine blends and places glyphs in its own way.
class GlyphLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // Whether the last paint drew the glyphs from the atlas rather than as QLabel does.
    bool drewGlyphs() const { return m_drewGlyphs; }
    // Whether the text drawn last kept the places of the one before it (only its digits new).
    bool keptPlaces() const { return m_keptPlaces; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Line
    {
        int top = 0;      // pixels from the text's top
        int height = 0;   // pixels
        qreal ascent = 0; // pixels
        int start = 0;    // the line's first character in the text
        QList<quint32> glyphs; // one a character, in the text's order
        QList<QPointF> positions; // pixels, from the line's left and top
    };
    struct Layout
    {
        QString text;
        QFont font;
        int width = -1; // pixels
        bool wrap = false;
        bool drawable = false;      // in one face, on the baseline: what the atlas draws
        bool digitsSwappable = false; // another text of this shape may keep the places
        QRawFont face;
        QList<Line> lines;
        QList<quint32> digits; // the face's glyphs of 0 to 9
    };

    bool drawable() const;
    const Layout &layoutFor(const QRect &area);
    Layout laidOut(const QString &text, const QRect &area);
    // The layout of `text` from the last one, when they differ in digits only.
    bool swapDigits(const QString &text);
    // Whether the face's digits are all as wide; if so, measures how the pairs with a
    // digit that the layout's text holds kern, those not measured before in this font.
    bool measureDigitPairs(Layout &layout);
    void drawLines(QPainter &painter, const QRect &area, const QColor &text, const QColor &base);

    Layout m_layout;
    // How far the font's kerning moves each pair with a digit (pixels, by pair of
    // characters); the characters already measured beside every digit.
    QFont m_kernedFont;
    QHash<quint32, qreal> m_kerning;
    QSet<QChar> m_measuredNeighbours;
    bool m_measuredDigitPairs = false;
    GlyphAtlas m_atlas;
    QImage m_row;
    bool m_drewGlyphs = false;
    bool m_keptPlaces = false;
};
