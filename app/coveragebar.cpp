#include "coveragebar.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBarHeight = 14;  // pixels
constexpr int kMargin = 2;      // pixels around the bar
constexpr int kSecondsPerDay = 24 * 60 * 60;
}

CoverageBar::CoverageBar(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setToolTip(QStringLiteral("Which hours of the day were captured"));
}

QSize CoverageBar::sizeHint() const
{
    return { 24 * 12, kBarHeight + 2 * kMargin };
}

QColor CoverageBar::colorOf(DayCoverage::Kind kind)
{
    using Kind = DayCoverage::Kind;
    switch (kind) {
    case Kind::Captured: return { 0x2E, 0xA0, 0x43 };   // green
    case Kind::DeviceGone: return { 0xF0, 0x8C, 0x00 }; // orange
    case Kind::Held:
    case Kind::Dropped:
    case Kind::Fallback: return { 0xD0, 0x20, 0x20 };   // red: lost to the day file
    case Kind::Closed:
    case Kind::Polling:
    case Kind::NotRunning: return { 0x70, 0x70, 0x70 }; // grey: not captured
    case Kind::Skipped:
    case Kind::Unknown: break;
    }
    return { 0xE0, 0xE0, 0xE0 }; // nothing known
}

void CoverageBar::setSpans(const QDate &day, const QList<DayCoverage::Span> &spans)
{
    m_day = day;
    m_spans = spans;
    QString tip = QStringLiteral("%1: %2").arg(day.toString(QStringLiteral("MMddyy")), DayCoverage::summary(spans));
    const QString lines = DayCoverage::text(spans, day).trimmed();
    if (!lines.isEmpty())
        tip += QLatin1Char('\n') + QString(lines).replace(QLatin1Char('\t'), QLatin1Char(' '));
    setToolTip(tip);
    update();
}

QRect CoverageBar::barRect() const
{
    return rect().adjusted(kMargin, kMargin, -kMargin, -kMargin);
}

int CoverageBar::xOf(const QTime &time) const
{
    const QRect bar = barRect();
    return bar.left() + int(qint64(bar.width()) * time.msecsSinceStartOfDay() / (kSecondsPerDay * 1000LL));
}

void CoverageBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect bar = barRect();
    painter.fillRect(bar, colorOf(DayCoverage::Kind::Unknown));
    const QDateTime dayStart(m_day, QTime(0, 0));
    for (const DayCoverage::Span &span : std::as_const(m_spans)) {
        const auto x = [&](const QDateTime &when) {
            return bar.left() + int(qint64(bar.width()) * dayStart.secsTo(when) / kSecondsPerDay);
        };
        const int left = x(span.start);
        // At least a pixel, so that a short gap shows.
        const int width = std::max(1, x(span.end) - left);
        painter.fillRect(QRect(left, bar.top(), width, bar.height()), colorOf(span.kind));
    }
}

qsizetype CoverageBar::spanAt(int x) const
{
    const QRect bar = barRect();
    if (bar.width() <= 0)
        return -1;
    const QDateTime at = QDateTime(m_day, QTime(0, 0)).addSecs(qint64(x - bar.left()) * kSecondsPerDay / bar.width());
    for (qsizetype i = m_spans.size() - 1; i >= 0; --i) {
        if (m_spans.at(i).start <= at && at < m_spans.at(i).end)
            return i;
    }
    return -1;
}

void CoverageBar::mousePressEvent(QMouseEvent *event)
{
    if (const qsizetype i = spanAt(event->position().toPoint().x()); i >= 0)
        Q_EMIT spanChosen(m_spans.at(i));
}
