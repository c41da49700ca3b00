#pragma once

#include <QProxyStyle>

// The toolkit's style with the spacing the layout was made for: a radio button's
// text close to its indicator, so that a caption fits before the next control.
class FormStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Owned by `owner`, the control that uses it.
    explicit FormStyle(QObject *owner);

    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
};
