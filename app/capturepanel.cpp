#include "capturepanel.h"

#include "controlfactory.h"
#include "tonecolors.h"
#include "twips.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QColor kAlarmBackground(0xFF, 0xE0, 0xE0);
constexpr int kLineGap = 2; // pixels between the state's text and the counts

// The panel is narrow: its lines break only between phrases, after a comma, never inside "0 bytes".
QString phrases(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u' ' && (i == 0 || text.at(i - 1) != u','))
            text[i] = QChar::Nbsp;
    }
    return text;
}
}

CapturePanel::CapturePanel(QWidget *parent)
    : CaptionFrame(QStringLiteral("Capture"), parent)
{
    using namespace ControlFactory;
    setObjectName(QStringLiteral("fraCapture"));
    setBold(this, true);
    lblCaptureState = label(this, QStringLiteral("lblCaptureState"), QString(), 90, 240, 1875, 1185,
                            { .bold = true });
    // New after every record on a quiet line: drawn from the glyph atlas.
    lblCaptureCounts = label(this, QStringLiteral("lblCaptureCounts"), QString(), 90, 1500, 1875, 495, { .kind = LabelKind::FreshText });
    lblLastRecord = label(this, QStringLiteral("lblLastRecord"), QString(), 90, 2040, 1875, 495, { .kind = LabelKind::FreshText });
    m_stateRoom = lblCaptureState->height();
    for (QLabel *text : { lblCaptureState, lblCaptureCounts, lblLastRecord }) {
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    cmdDayFiles = button(this, QStringLiteral("cmdDayFiles"), QStringLiteral("Day files…"), 90, 3030, 1875, 435, false);
    cmdDayFiles->setToolTip(QStringLiteral("The day files of the capture folder: open one, search them all"));
}

void CapturePanel::stackUnderState()
{
    // The counts follow the state's text, however many lines it takes, up to the room it has.
    const int stateHeight = qMin(lblCaptureState->heightForWidth(lblCaptureState->width()), m_stateRoom);
    const int top = lblCaptureState->y() + stateHeight + kLineGap;
    if (lblCaptureCounts->y() == top)
        return;
    lblCaptureState->resize(lblCaptureState->width(), stateHeight);
    lblCaptureCounts->move(lblCaptureCounts->x(), top);
    lblLastRecord->move(lblLastRecord->x(), top + lblCaptureCounts->height());
}

void CapturePanel::showState(const CaptureMonitor &monitor)
{
    showState(monitor.texts());
}

void CapturePanel::showState(const CaptureMonitor::Texts &shown)
{
    // The label skips a text it already shows; the palette is set only when the state's colour changes.
    lblCaptureState->setText(shown.state);
    lblCaptureCounts->setText(phrases(shown.counts));
    lblLastRecord->setText(phrases(shown.lastRecord));
    stackUnderState();
    if (shown.toolTip != toolTip())
        setToolTip(shown.toolTip);
    const CaptureMonitor::Tone tone = shown.tone;
    if (m_toneShown && tone == m_tone)
        return;
    m_tone = tone;
    m_toneShown = true;
    QPalette palette = lblCaptureState->palette();
    palette.setColor(QPalette::WindowText, ToneColors::of(tone));
    palette.setColor(QPalette::Window, tone == CaptureMonitor::Tone::Alarm ? kAlarmBackground
                                                                           : this->palette().color(QPalette::Window));
    lblCaptureState->setPalette(palette);
}
