#pragma once

#include <QColor>
#include <QPoint>
#include <QString>

// Where the two channels' properties dialogs differ; everything else they share.
// Positions and sizes in twips.
struct PropertiesLook
{
    enum class Border { FixedDialog, FixedSingle };
    enum class Placement { OwnLoadCode, Toolkit };

    QString objectName;
    QString caption;
    QString recordSection; // the channel's own section of the stored record
    Border border = Border::FixedDialog;
    Placement placement = Placement::OwnLoadCode;
    int clientWidth = 5775;  // twips
    int clientHeight = 3570; // twips
    int portListWidth = 1545; // twips
    QPoint echoOnPosition;   // twips, in Frame7
    QPoint echoOffPosition;  // twips, in Frame7
    QPoint okPosition;       // twips, in fraSettings
    QColor captionColor;     // frame captions and labels
    QColor optionColor;      // radio-button texts
    QColor listBackground;
    QColor listText;
    bool portListDefaultText = false; // cboPort keeps the default text colour
    bool quietAlarm = false;          // the capturing channel's alarm setting is offered

    // The dialog of channel `number`, 1 or 2.
    static PropertiesLook forChannel(int number) { return number == 1 ? channel1() : channel2(); }
    static PropertiesLook channel1();
    static PropertiesLook channel2();
};
