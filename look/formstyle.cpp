#include "formstyle.h"

namespace {
constexpr int kLabelSpacing = 2; // pixels between a radio button's indicator and its text
}

FormStyle::FormStyle(QObject *owner)
{
    setParent(owner);
}

int FormStyle::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    if (metric == PM_RadioButtonLabelSpacing)
        return kLabelSpacing;
    return QProxyStyle::pixelMetric(metric, option, widget);
}
