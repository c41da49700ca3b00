#pragma once

#include "captionframe.h"
#include "capturemonitor.h"

class QLabel;
class QPushButton;

// The capturing channel's health in the free space under the test button: its
// state in words and colour, today's records and bytes, the last record's time
// and the way to the day files. Shows what the monitor says; holds nothing itself.
class CapturePanel : public CaptionFrame
{
    Q_OBJECT

public:
    explicit CapturePanel(QWidget *parent);

    void showState(const CaptureMonitor &monitor);
    void showState(const CaptureMonitor::Texts &shown);
    QPushButton *dayFilesButton() const { return cmdDayFiles; }

private:
    void stackUnderState();

    QLabel *lblCaptureState = nullptr;
    QLabel *lblCaptureCounts = nullptr;
    QLabel *lblLastRecord = nullptr;
    QPushButton *cmdDayFiles = nullptr;
    int m_stateRoom = 0; // pixels the state's text may take
    CaptureMonitor::Tone m_tone = CaptureMonitor::Tone::Off;
    bool m_toneShown = false;
};
