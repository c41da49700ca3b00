#pragma once

#include "daycoverage.h"

#include <QColor>
#include <QWidget>

// A day's 24 hours as a bar, each span of its coverage in the colour of its kind
// (captured, not captured, device gone, lost), the spans in its tooltip; a click on a span
// chooses it.
class CoverageBar : public QWidget
{
    Q_OBJECT

public:
    explicit CoverageBar(QWidget *parent = nullptr);

    void setSpans(const QDate &day, const QList<DayCoverage::Span> &spans);
    const QList<DayCoverage::Span> &spans() const { return m_spans; }
    QDate day() const { return m_day; }
    static QColor colorOf(DayCoverage::Kind kind);
    // The x of a time of the day inside the bar.
    int xOf(const QTime &time) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void spanChosen(const DayCoverage::Span &span);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QRect barRect() const;
    // The span drawn at x, the last of them after the clock went back; -1 for none.
    qsizetype spanAt(int x) const;

    QDate m_day;
    QList<DayCoverage::Span> m_spans;
};
