// The two port properties dialogs, driven as a user would: their controls, what
// they read from the port when they open, and what OK, Cancel and the failure exits
// leave in the port, the connection label, the echo flag and the store.
#include "frmproperties.h"

#include "messageboxdriver.h"
#include "detectedports.h"
#include "failurerecord.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "openwatch.h"
#include "portsettings.h"
#include "ptypair.h"
#include "settingsstore.h"
#include "testenvironment.h"
#include "testfiles.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSerialPortInfo>
#include <QTest>

#include <memory>

namespace {
QRect tw(int l, int t, int w, int h)
{
    return QRect(qRound(l / 15.0), qRound(t / 15.0), qRound(w / 15.0), qRound(h / 15.0));
}

PropertiesLook lookFor(int channel)
{
    return channel == 1 ? PropertiesLook::channel1() : PropertiesLook::channel2();
}

QString captionOf(QWidget *w)
{
    if (auto *g = qobject_cast<QGroupBox *>(w))
        return g->title();
    if (auto *l = qobject_cast<QLabel *>(w))
        return l->text();
    if (auto *b = qobject_cast<QAbstractButton *>(w))
        return b->text();
    return QString();
}

QString record(const QString &key, const QString &section = QStringLiteral("Properties"))
{
    return SettingsStore().read(section, key);
}
}

class TestFrmProperties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void window_data();
    void window();
    void controls_data();
    void controls();
    void colours_data();
    void colours();
    void listEntries();
    void placement_data();
    void placement();
    void radioButtonsSetChoices();

    void preselection_data();
    void preselection();

    void okWithoutPortChange_data();
    void okWithoutPortChange();
    void okWithPortChange_data();
    void okWithPortChange();
    void enterPressesOK();
    void reopenFailureKeepsDialogOpen();
    void rejectedSettingsKeepsDialogOpen();
    void rejectedHandshakingKeepsDialogOpen();
    void failedOKWritesNothing_data();
    void failedOKWritesNothing();
    void openAtStartFlag_data();
    void openAtStartFlag();
    void cancel_data();
    void cancel();
    void bothDialogsSaveTheSharedRecordAndTheirOwn();
    void outOfListSpeedIsKept();
    void showOrRaiseKeepsSelections();

    void deviceChooserShowsMapping();
    void deviceChoiceSaved_data();
    void deviceChoiceSaved();
    void malformedAddressRefusedAtOK();
    void clearedDeviceFallsBackToPlatformName();
    void detectedAdaptersOffered();

private:
    FrmProperties *openDialog(int channel = 1);
    template <typename T>
    T *child(const char *name)
    {
        return m_dialog ? m_dialog->findChild<T *>(QLatin1String(name)) : nullptr;
    }
    void selectPort(int number) { child<QComboBox>("cboPort")->setCurrentIndex(number - 1); }
    void clickOK() { child<QPushButton>("cmdOK")->click(); }

    std::unique_ptr<TestEnvironment> m_env;
    SettingsStore m_store;
    ModTarvel m_mod;
    std::unique_ptr<MSComm> m_port;
    std::unique_ptr<QLabel> m_label;
    QPointer<FrmProperties> m_dialog;
};

void TestFrmProperties::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void TestFrmProperties::init()
{
    QFile::remove(m_env->storeFile());
    m_mod.EchoOn = false;
    m_port = std::make_unique<MSComm>();
    m_port->setDeviceResolver([this](int n) { return m_store.deviceForPort(n); });
    m_label = std::make_unique<QLabel>(QStringLiteral("Commport Setting"));
}

void TestFrmProperties::cleanup()
{
    delete m_dialog;
    m_port.reset();
    m_label.reset();
}

FrmProperties *TestFrmProperties::openDialog(int channel)
{
    delete m_dialog;
    m_dialog = new FrmProperties(lookFor(channel), *m_port, *m_label, m_mod, m_store);
    m_dialog->show();
    return m_dialog;
}

void TestFrmProperties::window_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("clientHeight"); // twips of the original controls' area
    QTest::addColumn<Qt::WindowType>("type");
    QTest::newRow("frmProperties") << 1 << QStringLiteral("frmProperties") << QStringLiteral("CommPort Properties")
                                   << 3570 << Qt::Dialog;
    QTest::newRow("frmProperties2") << 2 << QStringLiteral("frmProperties2")
                                    << QStringLiteral("CommPort Properties2") << 3615 << Qt::Window;
}

void TestFrmProperties::window()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(int, clientHeight);
    QFETCH(Qt::WindowType, type);

    FrmProperties *d = openDialog(channel);
    QCOMPARE(d->objectName(), name);
    QCOMPARE(d->windowTitle(), caption);
    QCOMPARE(d->windowType(), type);
    QVERIFY(!(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(d->windowFlags() & Qt::WindowCloseButtonHint);
    QVERIFY(!d->isModal());
    QVERIFY(d->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(d->minimumSize(), d->maximumSize());
    QCOMPARE(d->width(), qRound(5775 / 15.0));
    // The device chooser sits below the original controls, which keep their places.
    QVERIFY(d->height() > qRound(clientHeight / 15.0));
    QCOMPARE(child<QGroupBox>("fraSettings")->geometry().bottom() < qRound(clientHeight / 15.0), true);
    for (const char *extra : { "lblDevice", "cboDevice", "lblDeviceMap" }) {
        QWidget *w = child<QWidget>(extra);
        QVERIFY2(w, extra);
        QVERIFY(w->geometry().top() >= qRound(clientHeight / 15.0));
        QVERIFY(w->geometry().bottom() < d->height());
    }
}

void TestFrmProperties::controls_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("bold");

    for (int channel : { 1, 2 }) {
        const bool two = channel == 2;
        const QString dialog = two ? QStringLiteral("frmProperties2") : QStringLiteral("frmProperties");
        auto row = [&](const char *name, const char *parent, const char *caption, QRect r, bool bold) {
            QTest::addRow("%s %s", qPrintable(dialog), name)
                << channel << QString::fromLatin1(name)
                << (qstrlen(parent) ? QString::fromLatin1(parent) : dialog) << QString::fromLatin1(caption) << r
                << bold;
        };
        row("fraSettings", "", "", tw(120, 0, 5565, 3495), true);
        row("Label1", "fraSettings", "Port:", tw(330, 180, 495, 315), true);
        row("cboPort", "fraSettings", "", tw(900, 150, two ? 1425 : 1545, 315), false);
        row("Frame1", "fraSettings", "Maximum Speed", tw(180, 630, 2340, 870), true);
        row("cboSpeed", "Frame1", "", tw(375, 330, 1695, 315), false);
        row("Frame7", "fraSettings", "&Echo", tw(2595, 630, 1590, 870), true);
        row("optEcho(1)", "Frame7", "On", two ? tw(795, 420, 555, 195) : tw(240, 400, 555, 195), false);
        row("optEcho(0)", "Frame7", "Off", two ? tw(135, 360, 615, 315) : tw(840, 360, 615, 315), false);
        row("cmdOK", "fraSettings", "OK", tw(two ? 4335 : 4320, 720, 1080, 780), true);
        row("cmdCancel", "fraSettings", "Cancel", tw(4320, 1680, 1080, 780), true);
        row("fraConnection", "fraSettings", "Connection Preferences", tw(180, 1635, 2325, 1770), true);
        row("Label3", "fraConnection", "Data Bits:", tw(180, 375, 825, 285), false);
        row("cboDataBits", "fraConnection", "", tw(1050, 330, 1140, 315), false);
        row("Label4", "fraConnection", "Parity:", tw(180, 855, 615, 285), false);
        row("cboParity", "fraConnection", "", tw(1050, 810, 1140, 315), false);
        row("Label5", "fraConnection", "Stop Bits:", tw(180, 1320, 885, 285), false);
        row("cboStopBits", "fraConnection", "", tw(1050, 1260, 1140, 315), false);
        row("Frame5", "fraSettings", "&Flow Control", tw(2595, 1635, 1620, 1770), true);
        row("optFlow(0)", "Frame5", "None", tw(180, 345, 855, 255), false);
        row("optFlow(1)", "Frame5", "Xon/Xoff", tw(180, 645, 1095, 255), false);
        row("optFlow(2)", "Frame5", "RTS", tw(180, 945, 735, 255), false);
        row("optFlow(3)", "Frame5", "Xon/RTS", tw(180, 1245, 1155, 255), false);
    }
}

void TestFrmProperties::controls()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, bold);

    openDialog(channel);
    QWidget *w = m_dialog->findChild<QWidget *>(name);
    QVERIFY2(w, qPrintable(name));
    QCOMPARE(w->parentWidget()->objectName(), parentName);
    QCOMPARE(captionOf(w), caption);
    QCOMPARE(w->geometry(), geometry);
    QCOMPARE(w->font().bold(), bold);
    if (auto *list = qobject_cast<QComboBox *>(w))
        QVERIFY(!list->isEditable());
    // The caption is readable in full at the size the table gives.
    QString shown = caption;
    shown.remove(QLatin1Char('&'));
    const int advance = QFontMetrics(w->font()).horizontalAdvance(shown);
    if (qobject_cast<QGroupBox *>(w))
        QVERIFY2(advance + 8 <= w->width(), qPrintable(QStringLiteral("%1: %2 of %3").arg(shown).arg(advance).arg(w->width())));
    else if (qobject_cast<QLabel *>(w))
        QVERIFY2(advance <= w->width(), qPrintable(shown));
}

void TestFrmProperties::colours_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");

    const QColor blue(0x00, 0x00, 0xC0);
    const QColor red(0xC0, 0x00, 0x00);
    // The form's own, whatever the desktop's theme.
    const QColor defaultText(0x00, 0x00, 0x00);
    const QColor defaultButtonText(0x00, 0x00, 0x00);
    auto rows = [&](int channel, const QColor &captions, const QColor &options, const QColor &background,
                    const QColor &text, const QColor &portText) {
        const char *d = channel == 1 ? "frmProperties" : "frmProperties2";
        QTest::addRow("%s frame caption", d) << channel << QStringLiteral("Frame1") << QPalette::WindowText << captions;
        QTest::addRow("%s label", d) << channel << QStringLiteral("Label4") << QPalette::WindowText << captions;
        QTest::addRow("%s port label", d) << channel << QStringLiteral("Label1") << QPalette::WindowText << captions;
        QTest::addRow("%s radio", d) << channel << QStringLiteral("optFlow(3)") << QPalette::WindowText << options;
        QTest::addRow("%s echo radio", d) << channel << QStringLiteral("optEcho(0)") << QPalette::WindowText
                                          << options;
        QTest::addRow("%s list background", d) << channel << QStringLiteral("cboStopBits") << QPalette::Base
                                               << background;
        QTest::addRow("%s list text", d) << channel << QStringLiteral("cboSpeed") << QPalette::Text << text;
        QTest::addRow("%s port list background", d) << channel << QStringLiteral("cboPort") << QPalette::Base
                                                    << background;
        QTest::addRow("%s port list text", d) << channel << QStringLiteral("cboPort") << QPalette::Text << portText;
        QTest::addRow("%s button text", d) << channel << QStringLiteral("cmdOK") << QPalette::ButtonText
                                           << defaultButtonText;
    };
    rows(1, blue, red, QColor(0xC0, 0xFF, 0xC0), red, red);
    rows(2, red, blue, QColor(0xFF, 0xC0, 0xFF), blue, defaultText);
}

void TestFrmProperties::colours()
{
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);
    openDialog(channel);
    QWidget *w = m_dialog->findChild<QWidget *>(name);
    QVERIFY(w);
    QCOMPARE(w->palette().color(role), colour);
}

void TestFrmProperties::listEntries()
{
    openDialog();
    auto entries = [this](const char *name) {
        QStringList texts;
        QComboBox *list = child<QComboBox>(name);
        for (int i = 0; i < list->count(); ++i)
            texts.append(list->itemText(i));
        return texts;
    };
    QStringList ports;
    for (int i = 1; i <= 16; ++i)
        ports.append(QStringLiteral("Com%1").arg(i));
    QCOMPARE(entries("cboPort"), ports);
    QCOMPARE(entries("cboSpeed"),
             QString::fromLatin1("110 300 600 1200 2400 4800 9600 14400 19200 28800 38400 56000 57600 115200 128000 256000")
                 .split(QLatin1Char(' ')));
    QCOMPARE(entries("cboDataBits"), (QStringList { "4", "5", "6", "7", "8" }));
    QCOMPARE(entries("cboParity"), (QStringList { "Even", "Odd", "None", "Mark", "Space" }));
    QCOMPARE(entries("cboStopBits"), (QStringList { "1", "1.5", "2" }));
}

void TestFrmProperties::placement_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("openFirst"); // the channel whose dialog is open already; 0: none
    QTest::newRow("frmProperties") << 1 << 0;
    QTest::newRow("frmProperties2") << 2 << 0;
    QTest::newRow("frmProperties2 beside frmProperties") << 2 << 1;
    QTest::newRow("frmProperties beside frmProperties2") << 1 << 2;
}

// Alone, a dialog is centred; the second one open goes beside the first, on the
// screen, at the same height.
void TestFrmProperties::placement()
{
    QFETCH(int, channel);
    QFETCH(int, openFirst);
    MSComm otherPort;
    QLabel otherLabel;
    std::unique_ptr<FrmProperties> first;
    if (openFirst) {
        first = std::make_unique<FrmProperties>(lookFor(openFirst), otherPort, otherLabel, m_mod, m_store);
        first->show();
        QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    }
    FrmProperties *d = openDialog(channel);
    QVERIFY(QTest::qWaitForWindowExposed(d));
    const QRect screen = d->screen()->geometry();
    const QRect frame = d->frameGeometry();
    QVERIFY(qAbs(frame.center().y() - screen.center().y()) <= 1);
    if (!first) {
        QVERIFY(qAbs(frame.center().x() - screen.center().x()) <= 1);
        return;
    }
    // Clear of the first, or as far from it as the screen allows.
    const QRect room = d->screen()->availableGeometry();
    const QRect taken = first->frameGeometry();
    QVERIFY(room.contains(frame));
    QVERIFY(frame.left() != taken.left());
    const bool atEdge = frame.left() > taken.left() ? frame.right() == room.right() : frame.left() == room.left();
    QVERIFY2(!frame.intersects(taken) || atEdge,
             qPrintable(QStringLiteral("%1 to %2 over %3 to %4 on %5 to %6")
                            .arg(frame.left()).arg(frame.right()).arg(taken.left()).arg(taken.right())
                            .arg(room.left()).arg(room.right())));
}

void TestFrmProperties::radioButtonsSetChoices()
{
    openDialog();
    QCOMPARE(m_dialog->FlowChoice, qint16(0));
    QCOMPARE(m_dialog->EchoChoice, false);
    for (int i : { 2, 1, 3, 0 }) {
        QTest::mouseClick(child<QRadioButton>(qPrintable(QStringLiteral("optFlow(%1)").arg(i))), Qt::LeftButton);
        QCOMPARE(m_dialog->FlowChoice, qint16(i));
    }
    QTest::mouseClick(child<QRadioButton>("optEcho(1)"), Qt::LeftButton);
    QVERIFY(m_dialog->EchoChoice);
    QVERIFY(!child<QRadioButton>("optEcho(0)")->isChecked());
    QVERIFY(child<QRadioButton>("optFlow(0)")->isChecked()); // a group of its own
    QVERIFY(!m_mod.EchoOn); // the global flag changes only with OK
    QTest::mouseClick(child<QRadioButton>("optEcho(0)"), Qt::LeftButton);
    QVERIFY(!m_dialog->EchoChoice);
}

void TestFrmProperties::preselection_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("commPort");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<int>("speedEntries");

    QTest::newRow("9600,n,8,1") << QStringLiteral("9600,n,8,1") << 1 << 0 << false << QStringLiteral("9600")
                                << QStringLiteral("None") << QStringLiteral("8") << QStringLiteral("1") << 16;
    QTest::newRow("19200,e,5,1.5") << QStringLiteral("19200,e,5,1.5") << 3 << 2 << true << QStringLiteral("19200")
                                   << QStringLiteral("Even") << QStringLiteral("5") << QStringLiteral("1.5") << 16;
    QTest::newRow("odd") << QStringLiteral("2400,o,7,2") << 16 << 1 << false << QStringLiteral("2400")
                         << QStringLiteral("Odd") << QStringLiteral("7") << QStringLiteral("2") << 16;
    QTest::newRow("mark") << QStringLiteral("115200,m,6,1") << 5 << 3 << true << QStringLiteral("115200")
                          << QStringLiteral("Mark") << QStringLiteral("6") << QStringLiteral("1") << 16;
    QTest::newRow("space, 1.5 and three digits") << QStringLiteral("300,s,4,1.5") << 2 << 0 << false
                                                 << QStringLiteral("300") << QStringLiteral("Space")
                                                 << QStringLiteral("4") << QStringLiteral("1.5") << 16;
    QTest::newRow("speed outside the list") << QStringLiteral("250000,n,8,1") << 1 << 0 << false
                                            << QStringLiteral("250000") << QStringLiteral("None")
                                            << QStringLiteral("8") << QStringLiteral("1") << 17;
    QTest::newRow("upper-case parity given") << QStringLiteral("4800,E,8,2") << 1 << 0 << false
                                             << QStringLiteral("4800") << QStringLiteral("Even")
                                             << QStringLiteral("8") << QStringLiteral("2") << 16;
}

void TestFrmProperties::preselection()
{
    QFETCH(QString, settings);
    QFETCH(int, commPort);
    QFETCH(int, handshaking);
    QFETCH(bool, echo);
    QFETCH(QString, speed);
    QFETCH(QString, parity);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(int, speedEntries);

    QVERIFY(m_port->setSettings(settings));
    QVERIFY(m_port->setCommPort(commPort));
    QVERIFY(m_port->setHandshaking(handshaking));
    m_mod.EchoOn = echo;
    openDialog();

    QCOMPARE(child<QComboBox>("cboSpeed")->currentText(), speed);
    QCOMPARE(child<QComboBox>("cboSpeed")->count(), speedEntries);
    QCOMPARE(child<QComboBox>("cboParity")->currentText(), parity);
    QCOMPARE(child<QComboBox>("cboDataBits")->currentText(), dataBits);
    QCOMPARE(child<QComboBox>("cboStopBits")->currentText(), stopBits);
    QCOMPARE(child<QComboBox>("cboPort")->currentIndex(), commPort - 1);
    for (int i = 0; i < 4; ++i)
        QCOMPARE(child<QRadioButton>(qPrintable(QStringLiteral("optFlow(%1)").arg(i)))->isChecked(), i == handshaking);
    QCOMPARE(child<QRadioButton>("optEcho(1)")->isChecked(), echo);
    QCOMPARE(child<QRadioButton>("optEcho(0)")->isChecked(), !echo);
    QCOMPARE(m_dialog->FlowChoice, qint16(handshaking));
    QCOMPARE(m_dialog->EchoChoice, echo);

    // OK without a change keeps what the port had, parity included.
    const QString before = m_port->Settings();
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QVERIFY(recorder.boxes().isEmpty());
    QCOMPARE(m_port->Settings(), before);
    QCOMPARE(record(QStringLiteral("Settings")), before);
}

void TestFrmProperties::okWithoutPortChange_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("closed port") << false;
    QTest::newRow("open port") << true;
}

void TestFrmProperties::okWithoutPortChange()
{
    QFETCH(bool, open);
    PtyPair pty;
    QVERIFY(pty.isValid());
    m_env->mapPort(1, pty.slavePath());
    QVERIFY(m_port->setSettings(QStringLiteral("4800,o,7,1")));
    if (open)
        QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorString()));
    OpenWatch watch(pty.slavePath());
    QVERIFY(watch.isValid());

    openDialog();
    QTest::mouseClick(child<QRadioButton>("optFlow(1)"), Qt::LeftButton);
    MessageBoxDriver::Answerer recorder;
    clickOK();

    QVERIFY(recorder.boxes().isEmpty());
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_port->PortOpen(), open);
    QCOMPARE(watch.opens(), 0);
    QCOMPARE(watch.closes(), 0);
    QCOMPARE(m_port->Settings(), QStringLiteral("4800,o,7,1"));
    QCOMPARE(m_port->Handshaking(), 1);
    QCOMPARE(m_label->text(), QStringLiteral("OnCom:4800,o,7,1"));
    QCOMPARE(record(QStringLiteral("Settings")), QStringLiteral("4800,o,7,1"));
    QCOMPARE(record(QStringLiteral("CommPort")), QStringLiteral("1"));
    QCOMPARE(record(QStringLiteral("Handshaking")), QStringLiteral("1"));
    QCOMPARE(record(QStringLiteral("Echo")), QStringLiteral("False"));
    if (open) {
        QVERIFY(pty.write("still here"));
        QByteArray got;
        QTRY_VERIFY((got += m_port->Input()) == "still here");
    }
}

void TestFrmProperties::okWithPortChange_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("closed port") << false;
    QTest::newRow("open port") << true;
}

void TestFrmProperties::okWithPortChange()
{
    QFETCH(bool, open);
    PtyPair first;
    PtyPair second;
    QVERIFY(first.isValid() && second.isValid());
    m_env->mapPort(1, first.slavePath());
    m_env->mapPort(2, second.slavePath());
    if (open)
        QVERIFY2(m_port->setPortOpen(true), qPrintable(m_port->errorString()));
    OpenWatch firstWatch(first.slavePath());
    OpenWatch secondWatch(second.slavePath());

    openDialog();
    selectPort(2);
    QTest::mouseClick(child<QRadioButton>("optEcho(1)"), Qt::LeftButton);
    MessageBoxDriver::Answerer recorder;
    clickOK();

    QVERIFY2(recorder.boxes().isEmpty(), qPrintable(recorder.texts().join(QLatin1Char('|'))));
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_port->CommPort(), 2);
    QCOMPARE(m_port->PortOpen(), open);
    QVERIFY(m_mod.EchoOn);
    QCOMPARE(record(QStringLiteral("CommPort")), QStringLiteral("2"));
    QCOMPARE(record(QStringLiteral("Echo")), QStringLiteral("True"));
    QCOMPARE(m_label->text(), QStringLiteral("OnCom:9600,n,8,1"));
    if (open) {
        QVERIFY(firstWatch.closes() >= 1);
        QVERIFY(secondWatch.opens() >= 1);
        QCOMPARE(m_port->devicePath(), second.slavePath());
        QVERIFY(second.write("on two"));
        QByteArray got;
        QTRY_VERIFY((got += m_port->Input()) == "on two");
    } else {
        QCOMPARE(secondWatch.opens(), 0);
    }
}

void TestFrmProperties::enterPressesOK()
{
    openDialog();
    selectPort(6);
    MessageBoxDriver::Answerer recorder;
    QTest::keyClick(m_dialog, Qt::Key_Return);
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_port->CommPort(), 6);
}

void TestFrmProperties::reopenFailureKeepsDialogOpen()
{
    PtyPair pty;
    QVERIFY(pty.isValid());
    m_env->mapPort(1, pty.slavePath());
    const QString missing = m_env->root() + QStringLiteral("/no-such-tty");
    m_env->mapPort(2, missing);
    QVERIFY(m_port->setPortOpen(true));

    MSComm probe;
    probe.setDeviceResolver([this](int n) { return m_store.deviceForPort(n); });
    QVERIFY(probe.setCommPort(2));
    QVERIFY(!probe.setPortOpen(true));

    openDialog();
    selectPort(2);
    QTest::mouseClick(child<QRadioButton>("optEcho(1)"), Qt::LeftButton);
    MessageBoxDriver::Answerer recorder;
    clickOK();

    QCOMPARE(recorder.texts(), QStringList { probe.errorString() });
    QCOMPARE(recorder.boxes().first().icon, QMessageBox::Warning);
    QVERIFY(!m_dialog.isNull());
    QVERIFY(m_dialog->isVisible());
    QCOMPARE(m_port->CommPort(), 1);
    QVERIFY(!m_port->PortOpen());
    QVERIFY(m_mod.EchoOn); // set before anything could fail
    QCOMPARE(m_label->text(), QStringLiteral("Commport Setting"));
    QCOMPARE(record(QStringLiteral("CommPort")), QString());
    QCOMPARE(child<QComboBox>("cboPort")->currentIndex(), 1); // the user's selection stays
}

void TestFrmProperties::rejectedSettingsKeepsDialogOpen()
{
    MSComm probe;
    QVERIFY(!probe.setSettings(QStringLiteral("9600,,8,1")));

    openDialog();
    selectPort(3);
    child<QComboBox>("cboParity")->setCurrentIndex(-1);
    MessageBoxDriver::Answerer recorder;
    clickOK();

    QCOMPARE(recorder.texts(), QStringList { probe.errorString() });
    QVERIFY(!m_dialog.isNull());
    QCOMPARE(m_port->CommPort(), 3); // the number applied before stays
    QCOMPARE(m_port->Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(m_label->text(), QStringLiteral("OnCom:9600,n,8,1"));
    QVERIFY(!QFileInfo::exists(m_env->storeFile()) || record(QStringLiteral("Settings")).isEmpty());
}

void TestFrmProperties::rejectedHandshakingKeepsDialogOpen()
{
    MSComm probe;
    QVERIFY(!probe.setHandshaking(9));

    openDialog();
    child<QComboBox>("cboSpeed")->setCurrentText(QStringLiteral("19200"));
    child<QComboBox>("cboParity")->setCurrentText(QStringLiteral("Even"));
    m_dialog->FlowChoice = 9; // no radio button gives this: the port's refusal is reached directly
    {
        MessageBoxDriver::Answerer recorder;
        clickOK();
        QCOMPARE(recorder.texts(), QStringList { probe.errorString() });
    }
    QVERIFY(!m_dialog.isNull());
    QCOMPARE(m_port->Settings(), QStringLiteral("19200,e,8,1"));
    QCOMPARE(m_label->text(), QStringLiteral("OnCom:19200,e,8,1"));
    QCOMPARE(m_port->Handshaking(), 0);
    QCOMPARE(record(QStringLiteral("Settings")), QString());

    // The user puts it right and confirms again.
    QTest::mouseClick(child<QRadioButton>("optFlow(2)"), Qt::LeftButton);
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QVERIFY(recorder.boxes().isEmpty());
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_port->Handshaking(), 2);
    QCOMPARE(record(QStringLiteral("Settings")), QStringLiteral("19200,e,8,1"));
    QCOMPARE(record(QStringLiteral("Handshaking")), QStringLiteral("2"));
}

void TestFrmProperties::failedOKWritesNothing_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("reopen on the new number fails") << QStringLiteral("reopen");
    QTest::newRow("settings rejected") << QStringLiteral("settings");
    QTest::newRow("handshaking rejected") << QStringLiteral("handshaking");
}

void TestFrmProperties::failedOKWritesNothing()
{
    QFETCH(QString, failure);
    PtyPair pty;
    QVERIFY(pty.isValid());
    m_env->mapPort(1, pty.slavePath());
    const QByteArray before = fileBytes(m_env->storeFile());
    QVERIFY(!before.isEmpty());
    QVERIFY(m_port->setPortOpen(true));

    openDialog();
    QCheckBox *check = child<QCheckBox>("chkOpenAtStart");
    QVERIFY(check);
    check->setChecked(true);
    selectPort(2);
    // A device typed for the new number: tried for the reopen, written only with the rest.
    const QString missing = m_env->root() + QStringLiteral("/no-such-tty");
    child<QComboBox>("cboDevice")->setEditText(failure == QLatin1String("reopen") ? missing
                                                                                  : QStringLiteral("/dev/ttyUSB9"));
    if (failure == QLatin1String("settings"))
        child<QComboBox>("cboParity")->setCurrentIndex(-1);
    if (failure == QLatin1String("handshaking"))
        m_dialog->FlowChoice = 9; // no radio button gives this
    if (failure != QLatin1String("reopen")) {
        // Without the reopen the later steps are reached: the port is closed first.
        m_port->setPortOpen(false);
    }
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QCOMPARE(recorder.count(), 1);
    if (failure == QLatin1String("reopen"))
        QVERIFY2(recorder.lastText().contains(missing), qPrintable(recorder.lastText()));
    QVERIFY(!m_dialog.isNull());
    QCOMPARE(fileBytes(m_env->storeFile()), before);
    // Nothing tried stays behind the number either.
    QCOMPARE(m_store.deviceForPort(2), QStringLiteral("/dev/ttyS1"));
}

void TestFrmProperties::openAtStartFlag_data()
{
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("stored"); // empty: absent
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("channel 1, absent, turned on") << 1 << QString() << false << true;
    QTest::newRow("channel 1, True, left on") << 1 << QStringLiteral("True") << true << true;
    QTest::newRow("channel 2, True, turned off") << 2 << QStringLiteral("True") << true << false;
    QTest::newRow("channel 2, absent, left off") << 2 << QString() << false << false;
}

void TestFrmProperties::openAtStartFlag()
{
    QFETCH(int, channel);
    QFETCH(QString, stored);
    QFETCH(bool, shown);
    QFETCH(bool, chosen);
    const QString section = QStringLiteral("Channel%1").arg(channel);
    if (!stored.isEmpty())
        m_env->setValue(section + QStringLiteral("/OpenAtStart"), stored);
    openDialog(channel);
    QCheckBox *check = child<QCheckBox>("chkOpenAtStart");
    QVERIFY(check);
    QCOMPARE(check->text(), QStringLiteral("Open this port when the program starts"));
    // Below the device chooser.
    QVERIFY(check->geometry().top() > child<QComboBox>("cboDevice")->geometry().bottom());
    QVERIFY(check->geometry().bottom() < m_dialog->height());
    QCOMPARE(check->isChecked(), shown);
    check->setChecked(chosen);
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(record(QStringLiteral("OpenAtStart"), section), chosen ? QStringLiteral("True") : QStringLiteral("False"));
    // The other channel's flag is not touched.
    QCOMPARE(record(QStringLiteral("OpenAtStart"), QStringLiteral("Channel%1").arg(3 - channel)), QString());
}

void TestFrmProperties::cancel_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << QStringLiteral("button");
    QTest::newRow("title bar") << QStringLiteral("close");
    QTest::newRow("Escape") << QStringLiteral("escape");
}

void TestFrmProperties::cancel()
{
    QFETCH(QString, how);
    openDialog(2);
    selectPort(4);
    child<QComboBox>("cboSpeed")->setCurrentText(QStringLiteral("19200"));
    child<QComboBox>("cboDevice")->setEditText(QStringLiteral("/dev/ttyUSB7"));
    QTest::mouseClick(child<QRadioButton>("optEcho(1)"), Qt::LeftButton);
    QTest::mouseClick(child<QRadioButton>("optFlow(3)"), Qt::LeftButton);

    MessageBoxDriver::Answerer recorder;
    if (how == QLatin1String("button"))
        QTest::mouseClick(child<QPushButton>("cmdCancel"), Qt::LeftButton);
    else if (how == QLatin1String("close"))
        m_dialog->close();
    else
        QTest::keyClick(m_dialog, Qt::Key_Escape);

    QTRY_VERIFY(m_dialog.isNull());
    QVERIFY(recorder.boxes().isEmpty());
    QCOMPARE(m_port->CommPort(), 1);
    QCOMPARE(m_port->Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(m_port->Handshaking(), 0);
    QVERIFY(!m_mod.EchoOn);
    QCOMPARE(m_label->text(), QStringLiteral("Commport Setting"));
    QVERIFY(!QFileInfo::exists(m_env->storeFile()));
}

void TestFrmProperties::bothDialogsSaveTheSharedRecordAndTheirOwn()
{
    MSComm port2;
    QLabel label2(QStringLiteral("Commport Setting"));

    openDialog(1);
    selectPort(3);
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QTRY_VERIFY(m_dialog.isNull());

    QPointer<FrmProperties> second = new FrmProperties(PropertiesLook::channel2(), port2, label2, m_mod, m_store);
    second->show();
    m_dialog = second;
    selectPort(4);
    child<QComboBox>("cboSpeed")->setCurrentText(QStringLiteral("19200"));
    child<QComboBox>("cboParity")->setCurrentText(QStringLiteral("Even"));
    QTest::mouseClick(child<QRadioButton>("optFlow(2)"), Qt::LeftButton);
    clickOK();
    QTRY_VERIFY(second.isNull());

    QVERIFY(recorder.boxes().isEmpty());
    QCOMPARE(m_label->text(), QStringLiteral("OnCom:9600,n,8,1"));
    QCOMPARE(label2.text(), QStringLiteral("OnCom:19200,e,8,1"));
    QCOMPARE(m_port->CommPort(), 3);
    QCOMPARE(port2.CommPort(), 4);

    // The shared record holds what the last confirmed dialog saved, as it always did.
    QCOMPARE(record(QStringLiteral("CommPort")), QStringLiteral("4"));
    QCOMPARE(record(QStringLiteral("Settings")), QStringLiteral("19200,e,8,1"));
    QCOMPARE(record(QStringLiteral("Handshaking")), QStringLiteral("2"));
    // Each channel's own record holds what its dialog saved.
    QCOMPARE(record(QStringLiteral("CommPort"), QStringLiteral("Channel1")), QStringLiteral("3"));
    QCOMPARE(record(QStringLiteral("Settings"), QStringLiteral("Channel1")), QStringLiteral("9600,n,8,1"));
    QCOMPARE(record(QStringLiteral("Handshaking"), QStringLiteral("Channel1")), QStringLiteral("0"));
    QCOMPARE(record(QStringLiteral("CommPort"), QStringLiteral("Channel2")), QStringLiteral("4"));

    // A restart gives each port its own channel's record.
    const struct
    {
        int channel;
        int commPort;
        const char *settings;
        int handshaking;
    } restarts[] = { { 1, 3, "9600,n,8,1", 0 }, { 2, 4, "19200,e,8,1", 2 } };
    ModTarvel mod;
    FailureRecord failures;
    for (const auto &r : restarts) {
        MSComm port;
        failures.enter();
        QCOMPARE(PortSettings::RestorePortSettings(port, PortSettings::channelSection(r.channel), mod, failures,
                                                   m_store, {}),
                 PortSettings::Outcome::GoOn);
        QCOMPARE(port.CommPort(), r.commPort);
        QCOMPARE(port.Settings(), QLatin1String(r.settings));
        QCOMPARE(port.Handshaking(), r.handshaking);
    }
}

void TestFrmProperties::outOfListSpeedIsKept()
{
    QVERIFY(m_port->setSettings(QStringLiteral("250000,e,8,1")));
    openDialog();
    QCOMPARE(child<QComboBox>("cboSpeed")->currentText(), QStringLiteral("250000"));
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_port->Settings(), QStringLiteral("250000,e,8,1"));
    QCOMPARE(record(QStringLiteral("Settings")), QStringLiteral("250000,e,8,1"));
}

void TestFrmProperties::showOrRaiseKeepsSelections()
{
    QPointer<FrmProperties> slot;
    FrmProperties *first = FrmProperties::showOrRaise(slot, PropertiesLook::channel1(), *m_port, *m_label, m_mod,
                                                      m_store, nullptr);
    QVERIFY(first && first->isVisible());
    QCOMPARE(slot.data(), first);
    m_dialog = first;
    child<QComboBox>("cboSpeed")->setCurrentText(QStringLiteral("2400"));
    QVERIFY(m_port->setSettings(QStringLiteral("19200,n,8,1"))); // not read again

    QCOMPARE(FrmProperties::showOrRaise(slot, PropertiesLook::channel1(), *m_port, *m_label, m_mod, m_store, nullptr),
             first);
    QCOMPARE(child<QComboBox>("cboSpeed")->currentText(), QStringLiteral("2400"));
    QCOMPARE(child<QComboBox>("cboSpeed")->count(), 16);

    first->close();
    QTRY_VERIFY(slot.isNull());
    m_dialog = FrmProperties::showOrRaise(slot, PropertiesLook::channel1(), *m_port, *m_label, m_mod, m_store, nullptr);
    QVERIFY(m_dialog.data() != nullptr);
    QCOMPARE(child<QComboBox>("cboSpeed")->currentText(), QStringLiteral("19200"));
}

void TestFrmProperties::deviceChooserShowsMapping()
{
    m_env->mapPort(2, QStringLiteral("/dev/serial/by-id/usb-adapter"));
    openDialog();
    QLabel *map = child<QLabel>("lblDeviceMap");
    QComboBox *device = child<QComboBox>("cboDevice");
    QVERIFY(device->isEditable());
    QCOMPARE(child<QLabel>("lblDevice")->text(), QStringLiteral("&Device:"));
    QCOMPARE(child<QLabel>("lblDevice")->buddy(), device);
    QCOMPARE(map->text(), QStringLiteral("Com1 opens /dev/ttyS0"));
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS0"));
    selectPort(2);
    QCOMPARE(map->text(), QStringLiteral("Com2 opens /dev/serial/by-id/usb-adapter"));
    QCOMPARE(device->currentText(), QStringLiteral("/dev/serial/by-id/usb-adapter"));
    selectPort(16);
    QCOMPARE(device->currentText(), QStringLiteral("/dev/ttyS15"));
}

void TestFrmProperties::deviceChoiceSaved_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("device path") << QStringLiteral("/dev/pts/77");
    QTest::newRow("phone system in send mode") << QStringLiteral("tcp-listen://0.0.0.0:9000?from=192.168.1.20");
    QTest::newRow("device server on IPv6") << QStringLiteral("rfc2217://[fd00::5]:4001");
}

void TestFrmProperties::deviceChoiceSaved()
{
    QFETCH(QString, typed);
    openDialog();
    selectPort(5);
    QLineEdit *edit = child<QComboBox>("cboDevice")->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, typed);
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_store.deviceForPort(5), typed);
    QCOMPARE(m_port->CommPort(), 5);
    QCOMPARE(m_port->devicePath(), typed);
    // Only the chosen number's mapping is written.
    QCOMPARE(m_store.read(QStringLiteral("Ports"), QStringLiteral("Com1")), QString());
    QCOMPARE(record(QStringLiteral("CommPort")), QStringLiteral("5"));
}

void TestFrmProperties::malformedAddressRefusedAtOK()
{
    openDialog();
    QLineEdit *edit = child<QComboBox>("cboDevice")->lineEdit();
    edit->clear();
    QTest::keyClicks(edit, QStringLiteral("tcp-listen://pbx:9000"));
    child<QComboBox>("cboSpeed")->setCurrentText(QStringLiteral("19200"));
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QCOMPARE(recorder.texts(), QStringList{ QStringLiteral("Invalid device address \"tcp-listen://pbx:9000\": listen on "
                                                           "a literal address, such as 0.0.0.0 or a LAN address") });
    // Nothing saved or applied, the dialog open with what was typed.
    QVERIFY(m_dialog);
    QCOMPARE(m_store.deviceForPort(1), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(m_port->Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(record(QStringLiteral("Settings")), QString());
    QCOMPARE(m_dialog->chosenDevice(), QStringLiteral("tcp-listen://pbx:9000"));
}

void TestFrmProperties::clearedDeviceFallsBackToPlatformName()
{
    m_env->mapPort(1, QStringLiteral("/dev/ttyACM0"));
    openDialog();
    child<QComboBox>("cboDevice")->setEditText(QString());
    MessageBoxDriver::Answerer recorder;
    clickOK();
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_store.deviceForPort(1), QStringLiteral("/dev/ttyS0"));
}

void TestFrmProperties::detectedAdaptersOffered()
{
    QCOMPARE(DetectedPorts::labelFor(QStringLiteral("/dev/ttyUSB0"), QStringLiteral("FT232R USB UART"),
                                     QStringLiteral("A10K3XYZ")),
             QStringLiteral("/dev/ttyUSB0 (FT232R USB UART, S/N A10K3XYZ)"));
    QCOMPARE(DetectedPorts::labelFor(QStringLiteral("/dev/ttyS0"), QString(), QString()), QStringLiteral("/dev/ttyS0"));

    // Whatever this machine has is offered, and picking an entry names its device.
    openDialog();
    QComboBox *device = child<QComboBox>("cboDevice");
    const auto detected = QSerialPortInfo::availablePorts();
    QCOMPARE(device->count(), detected.size());
    for (int i = 0; i < device->count(); ++i) {
        device->setCurrentIndex(i);
        QCOMPARE(m_dialog->chosenDevice(), detected.at(i).systemLocation());
    }
}

QTEST_MAIN(TestFrmProperties)
#include "tst_frmproperties.moc"
