#pragma once

#include <QGroupBox>

// A frame as the layout draws one: its etched border runs through the middle of
// the caption, which sits on it near the left. Controls placed just below the
// caption's line are inside the frame; a toolkit frame that starts under its
// title would cut through them.
class CaptionFrame : public QGroupBox
{
    Q_OBJECT

public:
    explicit CaptionFrame(const QString &caption, QWidget *parent = nullptr);

    // Where the border's top line runs, in the frame's pixels.
    int borderTop() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};
