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

    static PanelLook channel1()
    {
        return { QString(), QStringLiteral("fraMode"), QStringLiteral("Connect to Phone System"), 0, 1350, 795, 240,
                 840, 2760, QColor(0x00, 0x00, 0xC0), QColor(0x00, 0x00, 0xFF), QColor(0xC0, 0xFF, 0xC0) };
    }
    static PanelLook channel2()
    {
        return { QStringLiteral("2"), QStringLiteral("Frame1"), QStringLiteral("Connect to Printer"), 3240, 1320, 975,
                 200, 4080, 6000, QColor(0xC0, 0x00, 0x00), QColor(0xC0, 0x00, 0x00), QColor(0xFF, 0xC0, 0xFF) };
    }
};
