// The settings dialog beside the capture service: what OK does there.
#include "frmproperties.h"

#include "prompts.h"
#include "viewerclient.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

void FrmProperties::setViewer(ViewerClient *client, const ViewerMessages::Port &port)
{
    // Raised again while open: it keeps what the person has chosen so far.
    if (m_viewer == client)
        return;
    m_viewer = client;
    m_viewed = port;
    LoadPropertySettings();
    cboDevice->setEnabled(false);
    cboDevice->setToolTip(QStringLiteral("The capture service's store names the device behind each port number; "
                                         "its administrator changes it there"));
    connect(client, &ViewerClient::replied, this, [this](quint32 request, bool ok, const QString &text) {
        if (request != m_request)
            return;
        m_request = 0;
        cmdOK->setEnabled(true);
        if (!ok) {
            // From the event loop: a box opened inside the socket's read would read on under it.
            QTimer::singleShot(0, this, [this, text] { Prompts::showExclamation(this, text); });
            return;
        }
        Q_EMIT saved();
        close();
    });
    connect(client, &ViewerClient::detached, this, [this] {
        if (m_request == 0)
            return;
        m_request = 0;
        cmdOK->setEnabled(true);
        QTimer::singleShot(0, this, [this] {
            Prompts::showExclamation(this, QStringLiteral("The capture service went before it answered; open this dialog again once it is back to see what it holds"));
        });
    });
}

void FrmProperties::sendToService()
{
    const ViewerMessages::PortChoice choice { .commPort = quint16(selectedPortNumber()),
                                              .settings = chosenSettings(),
                                              .handshaking = quint8(FlowChoice),
                                              .echo = EchoChoice,
                                              .openAtStart = chkOpenAtStart->isChecked(),
                                              .alarmMinutes = spnAlarmMinutes ? spnAlarmMinutes->value() : 0 };
    m_request = m_viewer->changeSettings(choice);
    if (m_request == 0) {
        Prompts::showExclamation(this, QStringLiteral("The capture service is not attached: nothing was stored"));
        return;
    }
    // One choice at a time: the answer decides whether the dialog closes.
    cmdOK->setEnabled(false);
}
