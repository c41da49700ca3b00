#pragma once

#include <QRect>
#include <QScrollBar>

// The box's scroll bar. The box sets its range and value after every append; most
// of those moves leave the handle on the same pixels, and a repaint of the bar (and
// of the frame beneath it) would then draw exactly what is there already.
class TerminalScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit TerminalScrollBar(QWidget *parent = nullptr);

    // Between these, range and value may pass through looks that are never shown
    // (a longer range before the value that follows it): the bar is repainted once
    // at the release, if its look changed at all.
    void holdRepaints();
    void releaseRepaints();

protected:
    void sliderChange(SliderChange change) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What a paint of the bar depends on, of what range and value change.
    struct Look
    {
        QRect handle;
        bool atMinimum = false;
        bool atMaximum = false;
        bool enabled = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;
    bool requestRepaintIfChanged();

    Look m_requested{ QRect(0, 0, -1, -1), true, false, false }; // never a real look
    bool m_held = false;
    // Range, value or geometry changed since the look was last compared: a release
    // after nothing changed (the paint's own layout pass) need not work the look out.
    bool m_mayHaveChanged = true;
};
