#include "terminalscrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

TerminalScrollBar::TerminalScrollBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
}

TerminalScrollBar::Look TerminalScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    return { handle, value() == minimum(), value() == maximum(), minimum() < maximum() };
}

void TerminalScrollBar::holdRepaints()
{
    m_held = true;
}

void TerminalScrollBar::releaseRepaints()
{
    m_held = false;
    if (m_mayHaveChanged)
        requestRepaintIfChanged();
}

bool TerminalScrollBar::requestRepaintIfChanged()
{
    // Each change that alters the look asks for a repaint, so whatever paints next
    // shows the look of now; a change that keeps the last look asked for adds nothing.
    m_mayHaveChanged = false;
    const Look now = look();
    if (now == m_requested)
        return false;
    m_requested = now;
    update();
    return true;
}

void TerminalScrollBar::sliderChange(SliderChange change)
{
    if (change == SliderOrientationChange) {
        m_requested = look();
        QScrollBar::sliderChange(change);
        return;
    }
    if (m_held)
        m_mayHaveChanged = true;
    else
        requestRepaintIfChanged();
}

void TerminalScrollBar::resizeEvent(QResizeEvent *event)
{
    m_mayHaveChanged = true;
    QScrollBar::resizeEvent(event);
}

void TerminalScrollBar::changeEvent(QEvent *event)
{
    m_mayHaveChanged = true;
    QScrollBar::changeEvent(event);
}
