#include "viewerrequests.h"

#include "alarmsettings.h"
#include "captureservice.h"
#include "codepage.h"
#include "portsettings.h"

namespace {
constexpr int kChannel = 1;

ViewerMessages::Reply failed(const QString &text)
{
    return { .ok = false, .text = text };
}
}

ViewerMessages::Reply ViewerRequests::open()
{
    ChannelEngine &engine = m_service.engine();
    if (engine.PortIsOpen && engine.port().PortOpen())
        return {};
    engine.stopRetries();
    // The channel's record may say open while the port is not (a device gone and given up).
    if (!engine.port().PortOpen())
        engine.PortIsOpen = false;
    m_service.noteOpenedOrClosedBy(QStringLiteral("a viewer"));
    engine.openUnattended();
    if (engine.retrying())
        return failed(engine.errorString());
    if (!engine.PortIsOpen && !engine.port().opening())
        return failed(engine.errorString());
    return {};
}

ViewerMessages::Reply ViewerRequests::close(QList<QByteArray> *shown)
{
    ChannelEngine &engine = m_service.engine();
    engine.stopRetries();
    m_service.noteOpenedOrClosedBy(QStringLiteral("a viewer"));
    if (!engine.port().PortOpen()) {
        engine.PortIsOpen = false;
        return {};
    }
    *shown = engine.receiveWaiting();
    if (!engine.close())
        return failed(engine.errorString());
    return {};
}

ViewerMessages::Reply ViewerRequests::settings(const ViewerMessages::PortChoice &choice)
{
    MSComm &port = m_service.engine().port();
    SettingsStore &store = m_service.store();
    const QString section = PortSettings::channelSection(kChannel);
    if (choice.alarmMinutes < 0 || choice.alarmMinutes > AlarmSettings::kMaxMinutes)
        return failed(QStringLiteral("The alarm's minutes must be from 0 to %1").arg(AlarmSettings::kMaxMinutes));
    // Refused anywhere: the port goes back to what it was, open again if it was open, and
    // nothing is stored. A viewer's change never stops the capture.
    const int oldNumber = port.CommPort();
    const QString oldSettings = port.Settings();
    const int oldHandshaking = port.Handshaking();
    const bool wasOpen = port.PortOpen();
    const auto refuse = [&](const QString &why) {
        if (port.CommPort() != oldNumber) {
            if (port.PortOpen())
                port.setPortOpen(false);
            port.setCommPort(oldNumber);
        }
        port.setSettings(oldSettings);
        port.setHandshaking(oldHandshaking);
        if (wasOpen && !port.PortOpen() && !port.setPortOpen(true)) {
            // The old device is gone meanwhile: tried again as any unattended open is.
            m_service.engine().PortIsOpen = false;
            m_service.engine().openUnattended();
        }
        return failed(why);
    };
    if (choice.commPort != oldNumber) {
        if (wasOpen && !port.setPortOpen(false))
            return refuse(port.errorString());
        if (!port.setCommPort(choice.commPort))
            return refuse(port.errorString());
        if (wasOpen && !port.setPortOpen(true))
            return refuse(port.errorString());
    }
    if (!port.setSettings(choice.settings))
        return refuse(port.errorString());
    if (!port.setHandshaking(choice.handshaking))
        return refuse(port.errorString());
    m_service.mod().EchoOn = choice.echo;
    PortSettings::SavePortSettings(port, section, m_service.mod(), store);
    PortSettings::setOpenAtStart(store, section, choice.openAtStart);
    AlarmSettings::setMinutes(store, section, choice.alarmMinutes);
    m_service.reloadAlarmSettings();
    return {};
}

ViewerMessages::Reply ViewerRequests::keys(const QString &text, QByteArray *echo)
{
    ChannelEngine &engine = m_service.engine();
    ViewerMessages::Reply reply;
    for (const QChar key : text) {
        // A key typed while the port is closed goes nowhere, as in the box.
        if (!engine.port().PortOpen())
            break;
        const QByteArray bytes = CodePage::fromUnicode(QString(key));
        if (!engine.transmit(bytes)) {
            reply = failed(engine.errorString());
            break;
        }
        if (m_service.mod().EchoOn)
            *echo += bytes;
    }
    return reply;
}

ViewerMessages::Port ViewerRequests::port() const
{
    const MSComm &port = m_service.engine().port();
    ViewerMessages::Port state;
    state.open = port.PortOpen();
    state.capturing = m_service.capturing();
    state.device = port.devicePath();
    state.choice.commPort = quint16(port.CommPort());
    state.choice.settings = port.Settings();
    state.choice.handshaking = quint8(port.Handshaking());
    state.choice.echo = m_service.mod().EchoOn;
    const QString section = PortSettings::channelSection(kChannel);
    state.choice.openAtStart = PortSettings::openAtStart(m_service.store(), section);
    state.choice.alarmMinutes = AlarmSettings::minutes(m_service.store(), section);
    return state;
}
