#include "captionframe.h"

#include <QPainter>
#include <QStyle>
#include <qdrawutil.h>

namespace {
constexpr int kCaptionLeft = 6;    // pixels from the frame's left to the caption's gap
constexpr int kCaptionPadding = 2; // pixels of gap on each side of the caption's text
}

CaptionFrame::CaptionFrame(const QString &caption, QWidget *parent)
    : QGroupBox(caption, parent)
{
}

int CaptionFrame::borderTop() const
{
    return title().isEmpty() ? 0 : fontMetrics().height() / 2;
}

void CaptionFrame::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const int top = borderTop();
    // Sunken, one pixel: the etched line of a classic form's frame.
    qDrawShadeRect(&painter, QRect(0, top, width(), height() - top), palette(), true, 1, 0);
    if (title().isEmpty())
        return;
    const QFontMetrics metrics = fontMetrics();
    const QString caption = metrics.elidedText(title(), Qt::ElideRight, qMax(0, width() - 2 * (kCaptionLeft + kCaptionPadding)));
    const QRect gap(kCaptionLeft, 0, metrics.horizontalAdvance(caption) + 2 * kCaptionPadding, metrics.height());
    painter.fillRect(gap, palette().window());
    style()->drawItemText(&painter, gap, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(), caption,
                          QPalette::WindowText);
}
