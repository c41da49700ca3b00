#pragma once

#include <QHash>
#include <QLabel>
#include <QPointF>
#include <QRawFont>

#include <array>

// A label for a clock: its text is new every second, but made of a dozen
// characters (digits, ':' and '/') whose places follow from their advances and the
// font's kerning of each pair, both taken once from Qt's own layout. Where the run
// of glyphs starts is taken from the style's own drawing of the first text of each
// shape (texts of one width and one kerning); each new time is then drawn as glyphs
// from there, without laying the text out or shaping it again. Any other text
// ("Time"), a font whose digits differ in width, a disabled or non-centred label
// paints as QLabel does.
class ClockLabel : public QLabel
{
public:
    using QLabel::QLabel;

    // Whether the last paint drew the glyphs itself rather than as QLabel does.
    bool drewGlyphs() const { return m_drewGlyphs; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    static constexpr int kCharacters = 12; // "0123456789:/"
    bool drawable() const;
    // The places of the clock's characters in this font; false when they cannot be had.
    bool takePlaces();
    // The text's shape, or empty when it is not a clock's text.
    QString shapeOf(const QString &text) const;
    // Where the style starts drawing a text of this shape; null when it cannot say.
    const QPointF *startFor(const QString &shape);
    void forget();

    QRawFont m_raw;
    bool m_placesTaken = false;
    bool m_placesFixed = false;
    std::array<quint32, kCharacters> m_glyphs {};
    std::array<qreal, kCharacters> m_advances {}; // pixels
    std::array<std::array<qreal, kCharacters>, kCharacters> m_kerning {}; // pixels, by pair
    std::array<bool, 10> m_kernedDigit {}; // in some kerned pair: kept in the shape
    QHash<QString, QPointF> m_starts;
    bool m_drewGlyphs = false;
};
