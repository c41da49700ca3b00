#pragma once

#include "channelcontrol.h"
#include "frmtarvel.h"
#include "terminalbox.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

// One channel's controls on the window, found by the names both panels share
// (channel 2's carry a "2" before any index): "txtRXTX" or "txtRXTX2" and so on.
class ChannelHandle
{
public:
    ChannelHandle(frmTarvel &window, int number)
        : m_window(&window)
        , m_number(number)
        , m_suffix(number == 2 ? QStringLiteral("2") : QString())
    {
    }

    int number() const { return m_number; }
    TerminalBox *box() const { return find<TerminalBox>("txtRXTX"); }
    QLabel *status() const { return find<QLabel>("lblStatus"); }
    QLabel *connection() const { return find<QLabel>("lblOncom"); }
    QLabel *clock() const { return find<QLabel>("lblTime"); }
    QPushButton *onOff() const { return find<QPushButton>("cmdOnOffPort"); }
    QPushButton *settings() const { return find<QPushButton>("cmdSetProp"); }
    // optModeRXTX(0) event-driven, optModeRXTX(1) polling.
    QRadioButton *mode(int index) const
    {
        return find<QRadioButton>("optModeRXTX", QStringLiteral("(%1)").arg(index));
    }
    ChannelControl &control() const { return m_number == 2 ? m_window->channel2() : m_window->channel1(); }
    MSComm &port() const { return m_number == 2 ? m_window->MSComm2 : m_window->MSComm1; }

private:
    template<typename T>
    T *find(const char *base, const QString &index = QString()) const
    {
        return m_window->findChild<T *>(QString::fromLatin1(base) + m_suffix + index);
    }

    frmTarvel *m_window;
    int m_number;
    QString m_suffix;
};
