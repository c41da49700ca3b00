#include "clocklabel.h"

#include <QEvent>
#include <QGlyphRun>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

namespace {
const QString kClockCharacters = QStringLiteral("0123456789:/");
constexpr int kStartsKept = 256; // shapes, before the kept starts are dropped

int indexOf(QChar c)
{
    return int(kClockCharacters.indexOf(c));
}

// Takes note of where the style's text drawing puts its run of glyphs, and nothing
// else: a text of one run of glyphs comes as one text item.
class StartRecorder : public QPaintEngine
{
public:
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    Type type() const override { return User; }
    void drawTextItem(const QPointF &p, const QTextItem &item) override
    {
        ++items;
        start = p;
        text = item.text();
    }

    int items = 0;
    QPointF start;
    QString text;
};

// A device of a widget's size and resolution that only records.
class RecordingDevice : public QPaintDevice
{
public:
    explicit RecordingDevice(const QWidget &like) : m_like(like) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    const StartRecorder &recorder() const { return m_engine; }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_like.width();
        case PdmHeight: return m_like.height();
        case PdmWidthMM: return m_like.widthMM();
        case PdmHeightMM: return m_like.heightMM();
        case PdmNumColors: return m_like.colorCount();
        case PdmDepth: return m_like.depth();
        case PdmDpiX: return m_like.logicalDpiX();
        case PdmDpiY: return m_like.logicalDpiY();
        case PdmPhysicalDpiX: return m_like.physicalDpiX();
        case PdmPhysicalDpiY: return m_like.physicalDpiY();
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget &m_like;
    mutable StartRecorder m_engine;
};
}

bool ClockLabel::drawable() const
{
    return isEnabled() && textFormat() == Qt::PlainText && pixmap().isNull() && !movie()
        && alignment() == Qt::AlignCenter && devicePixelRatioF() == 1.0;
}

bool ClockLabel::takePlaces()
{
    if (m_placesTaken)
        return m_placesFixed;
    m_placesTaken = true;
    m_placesFixed = false;
    m_raw = QRawFont::fromFont(font());
    if (!m_raw.isValid())
        return false;
    const QList<quint32> glyphs = m_raw.glyphIndexesForString(kClockCharacters);
    const QList<QPointF> advances = m_raw.advancesForGlyphIndexes(glyphs);
    if (glyphs.size() != kCharacters || glyphs.contains(0))
        return false;
    for (int i = 0; i < kCharacters; ++i) {
        m_glyphs[std::size_t(i)] = glyphs[i];
        m_advances[std::size_t(i)] = advances[i].x();
    }
    // Digits of one width: a text's width then depends only on its kerned pairs.
    for (int i = 1; i < 10; ++i) {
        if (m_advances[std::size_t(i)] != m_advances[0])
            return false;
    }
    // Every ordered pair side by side, laid out once: each step less the plain
    // advance is the pair's kerning.
    QString pairs;
    for (QChar a : kClockCharacters) {
        for (QChar b : kClockCharacters)
            pairs.append(a).append(b);
    }
    QTextLayout layout(pairs, font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() != 1 || runs.first().glyphIndexes().size() != pairs.size())
        return false;
    const QList<QPointF> positions = runs.first().positions();
    m_kernedDigit = {};
    for (int i = 0; i + 1 < positions.size(); ++i) {
        const int a = indexOf(pairs[i]);
        const int b = indexOf(pairs[i + 1]);
        const qreal kerning = positions[i + 1].x() - positions[i].x() - m_advances[std::size_t(a)];
        if (i % 2 == 0)
            m_kerning[std::size_t(a)][std::size_t(b)] = kerning;
        else if (kerning != m_kerning[std::size_t(a)][std::size_t(b)])
            return false; // a pair kerned by what lies around it: not a plain pair table
        if (kerning != 0) {
            for (int digit : { a, b }) {
                if (digit < 10)
                    m_kernedDigit[std::size_t(digit)] = true;
            }
        }
    }
    m_placesFixed = true;
    return true;
}

QString ClockLabel::shapeOf(const QString &text) const
{
    // Digits that no kerned pair holds all take a zero's place.
    QString shape = text;
    for (QChar &c : shape) {
        const int i = indexOf(c);
        if (i < 0)
            return {};
        if (i < 10 && !m_kernedDigit[std::size_t(i)])
            c = QLatin1Char('0');
    }
    return shape;
}

const QPointF *ClockLabel::startFor(const QString &shape)
{
    if (const auto found = m_starts.constFind(shape); found != m_starts.constEnd())
        return &found.value();
    // As QLabel draws its plain text: the contents less the margin, through the style.
    QRect contents = contentsRect();
    contents.adjust(margin(), margin(), -margin(), -margin());
    const int flags = int(alignment()) | Qt::TextForceLeftToRight;
    RecordingDevice device(*this);
    {
        QPainter painter(&device);
        painter.setFont(font());
        style()->drawItemText(&painter, contents, flags, palette(), true, shape, foregroundRole());
    }
    const StartRecorder &recorded = device.recorder();
    if (recorded.items != 1 || recorded.text != shape)
        return nullptr;
    if (m_starts.size() >= kStartsKept)
        m_starts.clear();
    return &m_starts.insert(shape, recorded.start).value();
}

void ClockLabel::paintEvent(QPaintEvent *event)
{
    const QString now = text();
    const QString shape = drawable() && takePlaces() ? shapeOf(now) : QString();
    const QPointF *start = shape.isEmpty() ? nullptr : startFor(shape);
    m_drewGlyphs = start != nullptr;
    if (!start) {
        QLabel::paintEvent(event);
        return;
    }
    QList<quint32> glyphs;
    QList<QPointF> positions;
    glyphs.reserve(now.size());
    positions.reserve(now.size());
    QPointF at = *start;
    for (int i = 0; i < now.size(); ++i) {
        const std::size_t c = std::size_t(indexOf(now[i]));
        glyphs.append(m_glyphs[c]);
        positions.append(at);
        at.rx() += m_advances[c];
        if (i + 1 < now.size())
            at.rx() += m_kerning[c][std::size_t(indexOf(now[i + 1]))];
    }
    QGlyphRun run;
    run.setRawFont(m_raw);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    QPainter painter(this);
    drawFrame(&painter);
    // The pen the style's text drawing sets.
    painter.setPen(QPen(palette().brush(foregroundRole()), painter.pen().widthF()));
    painter.drawGlyphRun(QPointF(0, 0), run);
}

void ClockLabel::forget()
{
    m_placesTaken = false;
    m_starts.clear();
}

void ClockLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        forget();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void ClockLabel::resizeEvent(QResizeEvent *event)
{
    m_starts.clear();
    QLabel::resizeEvent(event);
}
