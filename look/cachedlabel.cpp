#include "cachedlabel.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <utility>

void CachedLabel::paintEvent(QPaintEvent *event)
{
    if (!m_rendering) {
        if (const QImage *image = keptPaint()) {
            QPainter painter(this);
            painter.drawImage(QPoint(0, 0), *image);
            return;
        }
        if (keepable() && !std::exchange(m_keepPosted, true))
            QTimer::singleShot(0, this, &CachedLabel::keepPaint);
    }
    QLabel::paintEvent(event);
}

bool CachedLabel::keepable() const
{
    // Opaque, so that the paint does not depend on what lies beneath; plain text.
    return autoFillBackground() && palette().brush(backgroundRole()).isOpaque() && textFormat() == Qt::PlainText
        && pixmap().isNull() && !movie();
}

bool CachedLabel::matches(const Kept &kept) const
{
    const qreal ratio = devicePixelRatioF();
    return !kept.image.isNull() && kept.text == text() && kept.image.devicePixelRatio() == ratio
        && kept.image.size() == (QSizeF(size()) * ratio).toSize() && kept.alignment == int(alignment())
        && kept.frameStyle == frameStyle() && kept.margin == margin() && kept.indent == indent();
}

const QImage *CachedLabel::keptPaint() const
{
    if (!keepable())
        return nullptr;
    for (const Kept &kept : m_kept) {
        if (matches(kept))
            return &kept.image;
    }
    return nullptr;
}

void CachedLabel::keepPaint()
{
    m_keepPosted = false;
    if (!keepable() || keptPaint())
        return;
    // Background and frame included, as the window paints the label.
    Kept &kept = m_kept[m_next];
    m_next = (m_next + 1) % m_kept.size();
    const qreal ratio = devicePixelRatioF();
    kept.image = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_RGB32);
    kept.image.setDevicePixelRatio(ratio);
    m_rendering = true;
    render(&kept.image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    m_rendering = false;
    kept.text = text();
    kept.alignment = int(alignment());
    kept.frameStyle = frameStyle();
    kept.margin = margin();
    kept.indent = indent();
}

void CachedLabel::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
    case QEvent::ActivationChange: // another colour group of the palette
    case QEvent::LayoutDirectionChange:
        m_kept = {};
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}
