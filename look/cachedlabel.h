#pragma once

#include <QImage>
#include <QLabel>

#include <array>

// A label whose text goes back and forth between a few values, as a status line does
// ("Receive" after a record, blank again at the next tick). The paint of each text is
// kept as an image and drawn again, instead of laying the text out, shaping it and
// drawing its glyphs anew. A text seen for the first time paints as QLabel does and
// is rendered into its image right after. Only an opaque label (autoFillBackground)
// keeps paints, as only its paint does not depend on what lies beneath.
class CachedLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Paints the label into an image for its present look; outside a paint, as Qt
    // renders a widget only then.
    void keepPaint();
    bool keepable() const;

    struct Kept
    {
        QString text;
        QImage image;
        int alignment = 0;
        int frameStyle = 0;
        int margin = 0;
        int indent = 0;
    };
    // The kept paint for the label as it is now, or null.
    const QImage *keptPaint() const;
    bool matches(const Kept &kept) const;

    std::array<Kept, 2> m_kept; // the two texts a status line shows most
    std::size_t m_next = 0;
    bool m_rendering = false;
    bool m_keepPosted = false;
};
