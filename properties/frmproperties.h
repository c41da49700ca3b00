#pragma once

#include "propertieslook.h"
#include "viewermessages.h"

#include <QDialog>
#include <QPointer>
#include <QtGlobal>

#include <optional>

class MSComm;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class SettingsStore;
class ViewerClient;
struct ModTarvel;

// A channel's port properties dialog (frmProperties, frmProperties2): shows the
// port's number, line settings, flow control, the echo flag and the device behind
// the number; OK applies them to the port, writes the connection label and saves
// the stored record. Modeless, deleted when closed.
class FrmProperties : public QDialog
{
    Q_OBJECT

public:
    FrmProperties(const PropertiesLook &look, MSComm &port, QLabel &connectionLabel, ModTarvel &mod,
                  SettingsStore &store, QWidget *parent = nullptr);

    // What the settings buttons do: shows the dialog held in slot, creating and
    // loading it when it is not open; an open one is only brought to the front.
    static FrmProperties *showOrRaise(QPointer<FrmProperties> &slot, const PropertiesLook &look, MSComm &port,
                                      QLabel &connectionLabel, ModTarvel &mod, SettingsStore &store,
                                      QWidget *parent);

    // The other channel's port and caption: OK does not move this port onto the
    // device that one holds.
    void setPeer(const MSComm *port, const QString &caption);

    // Channel 1 beside the capture service: the dialog shows the service's port and OK sends
    // the choice to it; a setting it refuses comes back in the dialog's exclamation box, and
    // the window's own port and store are left alone. Not owned.
    void setViewer(ViewerClient *client, const ViewerMessages::Port &port);

    // Fills the lists and preselects every control from the port and EchoOn.
    void LoadPropertySettings();
    void cmdOK_Click();
    void cmdCancel_Click();

    // The device the device chooser names: a detected adapter's path or the typed text.
    QString chosenDevice() const;
    const PropertiesLook &look() const { return m_look; }

    qint16 FlowChoice = 0;  // index of the selected optFlow, the handshaking mode
    bool EchoChoice = false; // optEcho(1) "On" is selected

Q_SIGNALS:
    // OK saved the record.
    void saved();

protected:
    void showEvent(QShowEvent *event) override;

private:
    // What the dialog opens on: the window's port and store, or the service's.
    ViewerMessages::PortChoice shownChoice() const;
    // The line settings the lists make up ("9600,N,8,1").
    QString chosenSettings() const;
    // OK beside the service: the choice goes to it; closed once it is stored.
    void sendToService();
    void buildControls();
    void buildDeviceChooser(int top);
    void buildAlarmSetting(int top);
    void fillDeviceChooser();
    void showDeviceFor(int portNumber);
    int selectedPortNumber() const;
    void placeOnScreen();
    // Where the frame goes so that it leaves the other open dialogs in sight, within room.
    QRect besideOtherDialogs(QRect frame, const QRect &room) const;

    PropertiesLook m_look;
    MSComm &m_port;
    QLabel &m_connectionLabel;
    ModTarvel &m_mod;
    SettingsStore &m_store;
    const MSComm *m_peer = nullptr;
    QString m_peerCaption;
    bool m_placed = false;
    ViewerClient *m_viewer = nullptr;
    std::optional<ViewerMessages::Port> m_viewed; // the service's port, beside the service
    quint32 m_request = 0;                         // the settings sent, awaiting their reply

    QGroupBox *fraSettings = nullptr;
    QLabel *Label1 = nullptr;
    QComboBox *cboPort = nullptr;
    QGroupBox *Frame1 = nullptr;
    QComboBox *cboSpeed = nullptr;
    QGroupBox *Frame7 = nullptr;
    QRadioButton *optEcho[2] = { nullptr, nullptr };
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdCancel = nullptr;
    QGroupBox *fraConnection = nullptr;
    QLabel *Label3 = nullptr;
    QComboBox *cboDataBits = nullptr;
    QLabel *Label4 = nullptr;
    QComboBox *cboParity = nullptr;
    QLabel *Label5 = nullptr;
    QComboBox *cboStopBits = nullptr;
    QGroupBox *Frame5 = nullptr;
    QRadioButton *optFlow[4] = { nullptr, nullptr, nullptr, nullptr };
    QLabel *lblDevice = nullptr;
    QComboBox *cboDevice = nullptr;
    QLabel *lblDeviceMap = nullptr;
    QCheckBox *chkOpenAtStart = nullptr;
    // The capturing channel only.
    QLabel *lblAlarm = nullptr;
    QSpinBox *spnAlarmMinutes = nullptr;
    QLabel *lblAlarmMinutes = nullptr;
};
