#pragma once

#include <QColor>
#include <QWidget>

// A horizontal dash-dot-dot rule, the separator between the two channel panels.
class DashLine : public QWidget
{
    Q_OBJECT

public:
    explicit DashLine(const QColor &color, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};
