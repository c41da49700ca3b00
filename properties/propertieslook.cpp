#include "propertieslook.h"

#include "portsettings.h"

PropertiesLook PropertiesLook::channel1()
{
    PropertiesLook look;
    look.objectName = QStringLiteral("frmProperties");
    look.caption = QStringLiteral("CommPort Properties");
    look.recordSection = PortSettings::channelSection(1);
    look.border = Border::FixedDialog;
    look.placement = Placement::OwnLoadCode;
    look.clientHeight = 3570;
    look.portListWidth = 1545;
    look.echoOnPosition = QPoint(240, 400);
    look.echoOffPosition = QPoint(840, 360);
    look.okPosition = QPoint(4320, 720);
    look.captionColor = QColor(0x00, 0x00, 0xC0);
    look.optionColor = QColor(0xC0, 0x00, 0x00);
    look.listBackground = QColor(0xC0, 0xFF, 0xC0);
    look.listText = QColor(0xC0, 0x00, 0x00);
    look.portListDefaultText = false;
    look.quietAlarm = true;
    return look;
}

PropertiesLook PropertiesLook::channel2()
{
    PropertiesLook look;
    look.objectName = QStringLiteral("frmProperties2");
    look.caption = QStringLiteral("CommPort Properties2");
    look.recordSection = PortSettings::channelSection(2);
    look.border = Border::FixedSingle;
    look.placement = Placement::Toolkit;
    look.clientHeight = 3615;
    look.portListWidth = 1425;
    // "Off" stands left of "On" here.
    look.echoOnPosition = QPoint(795, 420);
    look.echoOffPosition = QPoint(135, 360);
    look.okPosition = QPoint(4335, 720);
    look.captionColor = QColor(0xC0, 0x00, 0x00);
    look.optionColor = QColor(0x00, 0x00, 0xC0);
    look.listBackground = QColor(0xFF, 0xC0, 0xFF);
    look.listText = QColor(0x00, 0x00, 0xC0);
    look.portListDefaultText = true;
    return look;
}
