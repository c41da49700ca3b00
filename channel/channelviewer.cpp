#include "channelviewer.h"

#include "channelcontrol.h"
#include "terminalbox.h"
#include "viewerclient.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace ViewerMessages;

namespace {
constexpr QLatin1StringView kStatusPrefix("Status Com : ");
const QString kViewing = QStringLiteral(
    "The capture service has channel 1's port; this window shows it and hands it clicks, settings and keys");
const QString kGone = QStringLiteral(
    "The capture service stopped; the window leaves the port to it and shows it again when it is back");
const QString kPollingTip = QStringLiteral(
    "Polling has no meaning while the capture service captures channel 1: it reads the port as the port says "
    "data came, so channel 1 stays on event-driven");
const QString kOnOffTip = QStringLiteral(
    "Opens or closes the capture service's port: the service holds it and captures into its day files");
const QString kSettingsTip = QStringLiteral(
    "The capture service's settings for channel 1: the service checks them and writes its own store; "
    "the device behind each port number is the service's store's");
}

ChannelViewer::ChannelViewer(ChannelControl &control, ViewerClient &client, QObject *parent)
    : QObject(parent)
    , c(control)
    , m_client(client)
{
    connect(&client, &ViewerClient::attached, this, &ChannelViewer::onAttached);
    connect(&client, &ViewerClient::detached, this, &ChannelViewer::onDetached);
    connect(&client, &ViewerClient::refused, this, &ChannelViewer::onRefused);
    connect(&client, &ViewerClient::chunk, this,
            [this](quint64, ChunkKind kind, const QByteArray &bytes) { onChunk(kind, bytes); });
    connect(&client, &ViewerClient::event, this, &ChannelViewer::onEvent);
    connect(&client, &ViewerClient::port, this, &ChannelViewer::onPort);
    connect(&client, &ViewerClient::replied, this, &ChannelViewer::onReplied);
}

bool ChannelViewer::active() const
{
    return m_client.isAttached();
}

void ChannelViewer::onAttached()
{
    m_newRun = m_client.run() != m_shownRun;
    m_shownRun = m_client.run();
    m_port.reset();
    m_held.clear();
    QString status = kViewing;
    if (m_client.missed() > 0)
        status += QStringLiteral(" (%1 pieces came while away and are no longer held: the day file has them)")
                      .arg(m_client.missed());
    c.showStatus(status);
    sayWhatControlsDo(true);
}

void ChannelViewer::onDetached()
{
    m_port.reset();
    m_held.clear();
    if (!m_viewed)
        return;
    sayWhatControlsDo(false);
    c.m.onOffButton->setText(QStringLiteral("&OnCom"));
    c.m.connectionLabel->setText(QStringLiteral("OffCom"));
    c.showStatus(kGone);
    c.updatePortToolTip();
}

void ChannelViewer::onRefused(const QString &text)
{
    // Said once, not at every look: the refusal stays true until the user logs in again.
    if (c.m.statusLine->text() != kStatusPrefix + text)
        c.showStatus(text);
}

void ChannelViewer::onChunk(ChunkKind kind, const QByteArray &bytes)
{
    // What the service held comes before its port: the banner goes first.
    if (!m_port) {
        m_held.append({ kind, bytes });
        return;
    }
    show(kind, bytes);
    c.m.box->paintPending();
}

void ChannelViewer::show(ChunkKind kind, const QByteArray &bytes)
{
    c.showChunk(bytes);
    if (kind != ChunkKind::Received)
        return;
    c.m.statusLine->setText(c.m_receiveStatus);
    if (!c.m.statusTimer->isActive())
        c.m.statusTimer->start();
}

void ChannelViewer::onEvent(EventKind kind, const QString &text)
{
    c.showStatus(text);
    if (kind != EventKind::Status && !c.m.statusTimer->isActive())
        c.m.statusTimer->start();
}

void ChannelViewer::onPort(const Port &port)
{
    const bool first = !m_port;
    const bool opened = port.open && (first ? m_newRun : !m_port->open);
    m_port = port;
    if (first && m_newRun)
        c.m.box->setText(QString());
    // The box as the window's own open leaves it: the banner, then what came.
    if (opened)
        c.showBanner(0, port.choice.commPort, port.choice.settings);
    for (const auto &[kind, bytes] : std::exchange(m_held, {}))
        show(kind, bytes);
    m_newRun = false;
    showCaptions();
    c.m.box->paintPending();
}

void ChannelViewer::showCaptions()
{
    const bool open = portOpen();
    c.m.onOffButton->setText(open ? QStringLiteral("&OffCom") : QStringLiteral("&OnCom"));
    c.m.connectionLabel->setText(open ? QStringLiteral("OnCom:") + m_port->choice.settings : QStringLiteral("OffCom"));
    c.m.connectionLabel->setToolTip(QStringLiteral("Com%1 = %2, %3\nHeld by the capture service")
                                        .arg(QString::number(m_port->choice.commPort), m_port->device,
                                             m_port->choice.settings));
}

void ChannelViewer::onReplied(quint32 request, bool ok, const QString &text)
{
    if (request != m_clickRequest)
        return;
    m_clickRequest = 0;
    if (ok)
        return;
    // From the event loop: a box opened inside the socket's read would read on under it.
    QTimer::singleShot(0, this, [this, text] { c.showFailure(text); });
}

void ChannelViewer::clicked()
{
    m_clickRequest = portOpen() ? m_client.close() : m_client.open();
}

void ChannelViewer::keyPress(quint16 &code)
{
    if (!portOpen())
        return;
    m_client.type(QString(QChar(code)));
    // The box shows the key when the service echoes it back, to every viewer alike.
    c.m.box->setCursorPosition(c.m.box->length());
    code = 0;
}

void ChannelViewer::sayWhatControlsDo(bool viewing)
{
    if (viewing == m_viewed)
        return;
    m_viewed = viewing;
    QRadioButton *polling = c.m.modeOptions[1];
    if (viewing) {
        m_ownTips = { polling->toolTip(), c.m.onOffButton->toolTip(), c.m.settingsButton->toolTip() };
        c.m.modeOptions[0]->setChecked(true);
        polling->setToolTip(kPollingTip);
        c.m.onOffButton->setToolTip(kOnOffTip);
        c.m.settingsButton->setToolTip(kSettingsTip);
    } else {
        polling->setToolTip(m_ownTips.polling);
        c.m.onOffButton->setToolTip(m_ownTips.onOff);
        c.m.settingsButton->setToolTip(m_ownTips.settings);
    }
    polling->setEnabled(!viewing);
}
