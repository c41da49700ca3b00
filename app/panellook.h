#pragma once

#include <QColor>
#include <QString>

// Where the two channel panels of the main window differ; positions in twips.
struct PanelLook
{
    QString suffix;       // "" for channel 1, "2" for channel 2
    QString frameName;
    QString caption;
    int frameTop = 0;
    int pollingLeft = 0;
    int pollingWidth = 0;
    int buttonTop = 0;
    int boxTop = 0;
    int statusTop = 0;
    QColor optionColor;   // the "Polling" option and the connection label
    QColor statusColor;   // the status line and the clock
    QColor boxColor;

    // The panel of channel `number`, 1 or 2.
    static PanelLook forChannel(int number) { return number == 1 ? channel1() : channel2(); }
    static PanelLook channel1()
    {
        return { .suffix = QString(),
                 .frameName = QStringLiteral("fraMode"),
                 .caption = QStringLiteral("Connect to Phone System"),
                 .frameTop = 0,
                 .pollingLeft = 1350,
                 .pollingWidth = 795,
                 .buttonTop = 240,
                 .boxTop = 840,
                 .statusTop = 2760,
                 .optionColor = QColor(0x00, 0x00, 0xC0),
                 .statusColor = QColor(0x00, 0x00, 0xFF),
                 .boxColor = QColor(0xC0, 0xFF, 0xC0) };
    }
    static PanelLook channel2()
    {
        return { .suffix = QStringLiteral("2"),
                 .frameName = QStringLiteral("Frame1"),
                 .caption = QStringLiteral("Connect to Printer"),
                 .frameTop = 3240,
                 .pollingLeft = 1320,
                 .pollingWidth = 975,
                 .buttonTop = 200,
                 .boxTop = 4080,
                 .statusTop = 6000,
                 .optionColor = QColor(0xC0, 0x00, 0x00),
                 .statusColor = QColor(0xC0, 0x00, 0x00),
                 .boxColor = QColor(0xFF, 0xC0, 0xFF) };
    }
};
