#include "viewerrequests.h"

#include "alarmsettings.h"
#include "captureservice.h"
#include "codepage.h"
#include "failurerecord.h"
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
    FailureRecord failures;
    failures.enter();
    const int oldNumber = port.CommPort();
    if (choice.commPort != oldNumber) {
        bool wasOpen = false;
        if (port.PortOpen()) {
            if (!port.setPortOpen(false))
                failures.record(port.errorString());
            wasOpen = true;
        }
        if (!port.setCommPort(choice.commPort))
            failures.record(port.errorString());
        if (!failures.failed() && wasOpen && !port.setPortOpen(true))
            failures.record(port.errorString());
        if (failures.failed()) {
            port.setCommPort(oldNumber);
            return failed(failures.description());
        }
    }
    if (!port.setSettings(choice.settings))
        return failed(port.errorString());
    if (!port.setHandshaking(choice.handshaking))
        return failed(port.errorString());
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
