// The main window as the start-up leaves it: its controls, the load sequence with
// the stored record, and the clock with the day file it keeps.
#include "channelcontrol.h"
#include "controlfactory.h"
#include "frmtarvel.h"
#include "terminalbox.h"
#include "windowdriver.h"

#include "darkdesktop.h"
#include "frmproperties.h"
#include "messageboxdriver.h"
#include "testenvironment.h"

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

// Each test makes its window through newWindow and decides itself whether to run Form_Load, so
// both the window as built and the window after loading can be checked. Time comes from m_now, so
// seconds and days pass without waiting.
class TestFrmTarvel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void controls_data();
    void controls();
    void controlRowFitsItsFrame_data();
    void controlRowFitsItsFrame();
    void colours_data();
    void colours();
    void lightWhateverTheDesktop_data();
    void lightWhateverTheDesktop();
    void windowFrame();
    void toolTips_data();
    void toolTips();
    void loadWithEmptyStore();
    void loadStopsOnRejectedSettings();
    void loadRestoresEchoAndPort();
    void clockTickKeepsDayFile();
    void dayChangeStartsNewFile();
    void testButtonWritesFiveLines();
    void dayFileThatCannotBeCreated();

private:
    // The time the window sees. Its clock function reads this member at each call, so a test moves
    // the time on simply by assigning here.
    QDateTime m_now = QDateTime(QDate(2026, 12, 22), QTime(9, 15, 30));
    std::unique_ptr<TestEnvironment> m_env;
    // Declared after m_env so that it is destroyed first even without cleanup; the window works in
    // folders the environment provides.
    std::unique_ptr<frmTarvel> m_window;
    // Builds a window without loading it. A second call in the same test would destroy the first
    // window, so the reference returned is good until then or until cleanup.
    frmTarvel &newWindow()
    {
        m_window = std::make_unique<frmTarvel>([this] { return m_now; });
        return *m_window;
    }
};

// Sets the time back as well, because some tests move it and the same test object serves them all.
void TestFrmTarvel::init()
{
    m_now = QDateTime(QDate(2026, 12, 22), QTime(9, 15, 30));
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    // Set before any window exists, so day files go under the environment's own root.
    m_env->setCaptureFolder(m_env->root() + QStringLiteral("/c"));
}

// The window goes first: it must not outlive the environment it writes into.
void TestFrmTarvel::cleanup()
{
    m_window.reset();
    m_env.reset();
}

// Converts layout units to pixels, 15 to one, rounding each number on its own. The frame given as
// 120, 0, 7320, 735 becomes x 8, y 0, 488 wide and 49 high; a top of 280 gives 18.67 and so 19.
static QRect tw(int l, int t, int w, int h)
{
    return QRect(qRound(l / 15.0), qRound(t / 15.0), qRound(w / 15.0), qRound(h / 15.0));
}

// One row for each named control. Positions count from the parent, so those inside fraMode and
// Frame1 start again near zero.
void TestFrmTarvel::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("bold");

    // The control's name serves as the row's tag too, so a failure names the control.
    auto row = [](const char *name, const char *parent, const char *caption, QRect r, bool bold) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(parent) << QString::fromUtf8(caption) << r << bold;
    };
    row("fraMode", "frmTarvel", "Connect to Phone System", tw(120, 0, 7320, 735), true);
    row("optModeRXTX(0)", "fraMode", "Event-driven", tw(120, 280, 1335, 255), false);
    // Starts at x 90, while the button before it runs from 8 to 97, so the two rectangles overlap
    // by design. Whether the captions stay apart is checked in controlRowFitsItsFrame.
    row("optModeRXTX(1)", "fraMode", "Polling", tw(1350, 280, 795, 255), false);
    row("lblOncom", "fraMode", "Commport Setting", tw(2370, 250, 2145, 300), false);
    row("cmdOnOffPort", "fraMode", "&On Comport", tw(4680, 240, 1245, 375), true);
    row("cmdSetProp", "fraMode", "&Setting Com", tw(6000, 240, 1260, 375), true);
    row("txtRXTX", "frmTarvel", "", tw(120, 840, 7335, 1860), false);
    row("lblStatus", "frmTarvel", "Status :", tw(120, 2760, 5895, 285), true);
    row("lblTime", "frmTarvel", "Time", tw(6120, 2760, 1335, 270), true);
    // The second channel is not an exact copy of the first: its Polling button starts at 1320
    // instead of 1350, and its push buttons at 200 instead of 240.
    row("Frame1", "frmTarvel", "Connect to Printer", tw(120, 3240, 7320, 735), true);
    row("optModeRXTX2(0)", "Frame1", "Event-driven", tw(120, 280, 1335, 255), false);
    row("optModeRXTX2(1)", "Frame1", "Polling", tw(1320, 280, 975, 255), false);
    row("lblOncom2", "Frame1", "Commport Setting", tw(2370, 250, 2145, 300), false);
    row("cmdOnOffPort2", "Frame1", "&On Comport", tw(4680, 200, 1245, 375), true);
    row("cmdSetProp2", "Frame1", "&Setting Com", tw(6000, 200, 1260, 375), true);
    row("txtRXTX2", "frmTarvel", "", tw(120, 4080, 7335, 1860), false);
    row("lblStatus2", "frmTarvel", "Status :", tw(120, 6000, 5895, 285), true);
    row("lblTime2", "frmTarvel", "Time", tw(6120, 6000, 1335, 270), true);
    // This and the rows after it form the clock panel, at x 528, to the right of the frames, which
    // end at 8 + 488 = 496.
    row("Label1", "frmTarvel", "Time", tw(7920, 1200, 2055, 270), true);
    // The caption before loading; Form_Load replaces it with the start time, as loadWithEmptyStore
    // checks.
    row("Label2", "frmTarvel", "Label2", tw(7920, 1440, 2055, 255), false);
    row("txtfilename", "frmTarvel", "", tw(7920, 1680, 2055, 285), false);
    row("Command1", "frmTarvel", "Command1", tw(7920, 2040, 2055, 495), false);
}

// Reads what a control shows, whichever of these types it is. The button case covers both push
// buttons and radio buttons through their common base class.
static QString captionOf(QObject *o)
{
    if (auto *b = qobject_cast<QAbstractButton *>(o))
        return b->text();
    if (auto *l = qobject_cast<QLabel *>(o))
        return l->text();
    if (auto *g = qobject_cast<QGroupBox *>(o))
        return g->title();
    if (auto *e = qobject_cast<QLineEdit *>(o))
        return e->text();
    if (auto *t = qobject_cast<TerminalBox *>(o))
        return t->text();
    // No row expects this text, so a control of an unforeseen type fails the comparison instead of
    // passing as empty.
    return QStringLiteral("?");
}

void TestFrmTarvel::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, parentName);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, bold);
    frmTarvel &w = newWindow(); // before the load handler: the window as designed
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY2(widget, qPrintable(name));
    // Checked before the geometry, which means nothing unless the parent it is measured from is
    // the right one.
    QCOMPARE(widget->parentWidget()->objectName(), parentName);
    QCOMPARE(captionOf(widget), caption);
    QCOMPARE(widget->geometry(), geometry);
    // Qt hands a parent's font down to its children, so a plain control inside a bold frame needs
    // a font of its own.
    QCOMPARE(widget->font().bold(), bold);
}

// The suffix goes between the base name and the index: channel 2's first button is optModeRXTX,
// then 2, then (0).
void TestFrmTarvel::controlRowFitsItsFrame_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("channel 1") << QStringLiteral("fraMode") << QString();
    QTest::newRow("channel 2") << QStringLiteral("Frame1") << QStringLiteral("2");
}

// In the face actually drawn: each radio button's caption ends before the next control
// of the row, and the frame's top edge runs above the row, not through it.
void TestFrmTarvel::controlRowFitsItsFrame()
{
    QFETCH(QString, frame);
    QFETCH(QString, suffix);
    frmTarvel &w = newWindow();
    w.show();
    // Fonts and style are those of a window really on screen, so the measuring waits until it is
    // exposed.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const auto find = [&](const char *base, const char *index = "") {
        return w.findChild<QWidget *>(QString::fromLatin1(base) + suffix + QString::fromLatin1(index));
    };
    auto *eventDriven = qobject_cast<QRadioButton *>(find("optModeRXTX", "(0)"));
    auto *polling = qobject_cast<QRadioButton *>(find("optModeRXTX", "(1)"));
    QWidget *connection = find("lblOncom");
    QVERIFY(eventDriven && polling && connection);
    // Each radio button with the control to its right; both pairs must leave room for the caption.
    const QList<std::pair<QRadioButton *, QWidget *>> neighbours{ { eventDriven, polling }, { polling, connection } };
    for (const auto &[radio, next] : neighbours) {
        // The end of the drawn text, not of the button's rectangle, since the rectangles may
        // overlap. It is compared with next->x(), so it has to count from the frame's left edge as
        // well.
        const int end = ControlFactory::captionEnd(radio, radio->text());
        QVERIFY2(end + 2 <= next->x(), qPrintable(QStringLiteral("%1 ends at %2, %3 begins at %4")
                                                      .arg(radio->objectName()).arg(end).arg(next->objectName()).arg(next->x())));
    }
    // Whole here (the form's face is installed with the program); else shortened, and whole in its tooltip.
    for (const auto &[radio, caption] : { std::pair(eventDriven, QStringLiteral("Event-driven")), std::pair(polling, QStringLiteral("Polling")) }) {
        // 0x2026 is the single ellipsis character. A shortened caption passes as long as the
        // tooltip gives the full one.
        QVERIFY2(radio->text() == caption || (radio->text().endsWith(QChar(0x2026)) && radio->toolTip() == caption),
                 qPrintable(radio->text()));
    }

    // The top edge as painted: the first row, from the top, that the frame draws on at its right end.
    auto *panel = w.findChild<QGroupBox *>(frame);
    QVERIFY(panel);
    const QImage image = panel->grab().toImage();
    // Three pixels in from the right, clear of the title and of the frame's outermost pixels.
    const int column = image.width() - 3;
    int edge = 0;
    // Goes down the column until the colour differs from the top pixel's; that first change is the
    // frame's edge.
    while (edge < image.height() && image.pixel(column, edge) == image.pixel(column, 0))
        ++edge;
    // If no pixel differs, the loop stops at the image height, and the test fails here instead of
    // measuring from a wrong edge.
    QVERIFY(edge > 0 && edge < image.height());
    // The image is in device pixels but widget positions are not. At a scale of 2, an edge found
    // at 16 becomes 8.
    edge = qRound(edge / image.devicePixelRatio());
    // Below both of its lines (an etched edge is two pixels).
    for (const QWidget *child : panel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // The topmost controls of channel 2 are its push buttons at 200 / 15, so 13 pixels; there
        // the edge may be at 11 at the lowest.
        QVERIFY2(child->y() > edge + 1,
                 qPrintable(QStringLiteral("%1 at %2, edge at %3").arg(child->objectName()).arg(child->y()).arg(edge)));
    }
}

// Channel 1 is blue and channel 2 red, in two shades for channel 1, and the rest is black. The
// twelve controls run once under the normal theme and once under a dark one, which makes 24 rows.
void TestFrmTarvel::colours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<bool>("dark"); // under a dark desktop theme
    const QColor black(0x00, 0x00, 0x00);
    const struct
    {
        const char *name;
        QColor text;
    } rows[] = {
        { "optModeRXTX(1)", QColor(0x00, 0x00, 0xC0) }, { "lblOncom", QColor(0x00, 0x00, 0xC0) },
        { "lblStatus", QColor(0x00, 0x00, 0xFF) },      { "lblTime", QColor(0x00, 0x00, 0xFF) },
        { "optModeRXTX2(1)", QColor(0xC0, 0x00, 0x00) }, { "lblOncom2", QColor(0xC0, 0x00, 0x00) },
        { "lblStatus2", QColor(0xC0, 0x00, 0x00) },     { "lblTime2", QColor(0xC0, 0x00, 0x00) },
        { "optModeRXTX(0)", black },                    { "Label1", black },
        { "Label2", black },                            { "fraMode", black },
    };
    for (bool dark : { false, true }) {
        for (const auto &row : rows)
            QTest::addRow("%s%s", row.name, dark ? ", dark desktop" : "") << QString::fromLatin1(row.name) << row.text << dark;
    }
}

void TestFrmTarvel::colours()
{
    QFETCH(QString, name);
    QFETCH(QColor, text);
    QFETCH(bool, dark);
    // Held outside the if so that the dark theme lasts to the end of the test, and made before the
    // window so that the window is built under it.
    std::unique_ptr<DarkDesktop> theme;
    if (dark)
        theme = std::make_unique<DarkDesktop>();
    frmTarvel &w = newWindow();
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    // WindowText is the role labels, radio buttons and group box titles draw their text with.
    QCOMPARE(widget->palette().color(QPalette::WindowText), text);
}

void TestFrmTarvel::lightWhateverTheDesktop_data()
{
    QTest::addColumn<bool>("themeFirst"); // the dark theme is there before the window, or comes while it is shown
    QTest::newRow("dark desktop at start") << true;
    QTest::newRow("desktop turns dark while shown") << false;
}

// Every control of the window and of both dialogs keeps a light face and dark
// text, whatever the desktop's theme.
void TestFrmTarvel::lightWhateverTheDesktop()
{
    QFETCH(bool, themeFirst);
    std::unique_ptr<DarkDesktop> theme;
    if (themeFirst)
        theme = std::make_unique<DarkDesktop>();
    frmTarvel &w = newWindow();
    w.Form_Load();
    w.show();
    WindowDriver d(w);
    // Both settings dialogs have to stay open together, since their controls are checked along
    // with the main window's.
    d.click("cmdSetProp");
    d.click("cmdSetProp2");
    QWidget plain; // a form with no look of its own shows when the theme has reached the widgets
    if (!themeFirst)
        theme = std::make_unique<DarkDesktop>();
    // A theme change reaches widgets through events. Without this wait the checks below could pass
    // simply because nothing had turned dark yet.
    QTRY_VERIFY(plain.palette().color(QPalette::Window).lightness() < 100);
    QList<QWidget *> forms{ &w };
    for (const char *name : { "frmProperties", "frmProperties2" }) {
        auto *dialog = w.findChild<FrmProperties *>(QString::fromLatin1(name));
        QVERIFY2(dialog && dialog->isVisible(), name);
        forms.append(dialog);
    }
    for (QWidget *form : forms) {
        QList<QWidget *> widgets = form->findChildren<QWidget *>();
        // findChildren leaves out the widget it is called on, so the form itself is added.
        widgets.prepend(form);
        for (QWidget *widget : widgets) {
            // The dialogs are children of the main window, so the search from it finds their
            // controls as well. Those are skipped here and checked when their own form's turn
            // comes.
            if (widget->window() != form)
                continue;
            const QPalette p = widget->palette();
            const QString where = form->objectName() + QLatin1Char('/') + widget->objectName();
            // The window's colour, and the base of boxes and lists that have none of their own.
            QVERIFY2(p.color(QPalette::Window).lightness() >= 200, qPrintable(where));
            // Lightness runs from 0 to 255 and is the mean of the strongest and weakest colour
            // channel. The green box, C0 FF C0, comes to about 224.
            QVERIFY2(p.color(QPalette::Base).lightness() >= 180, qPrintable(where));
            QVERIFY2(p.color(QPalette::Button).lightness() >= 200, qPrintable(where));
            // The limit of 128 lets strong colours pass as dark text: pure blue or pure red is
            // half of 255.
            for (QPalette::ColorRole role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText })
                QVERIFY2(p.color(role).lightness() <= 128, qPrintable(where));
        }
    }
}

void TestFrmTarvel::toolTips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tip");
    QTest::newRow("Label1") << "Label1" << "Clock: date and time (MMDDYY/HH:MM:SS)";
    QTest::newRow("Label2") << "Label2"
                            << "When the current day file was started (MMDDYY/HH:MM:SS): the program's start, "
                               "or the last change of day since";
    QTest::newRow("Command1") << "Command1" << "Writes five test lines into the day file";
}

// The clock panel's controls have no captions in the layout.
void TestFrmTarvel::toolTips()
{
    QFETCH(QString, name);
    QFETCH(QString, tip);
    // The window is not loaded, so the tooltips must be there from construction.
    frmTarvel &w = newWindow();
    auto *widget = w.findChild<QWidget *>(name);
    QVERIFY(widget);
    QCOMPARE(widget->toolTip(), tip);
}

void TestFrmTarvel::windowFrame()
{
    frmTarvel &w = newWindow();
    QCOMPARE(w.objectName(), QStringLiteral("frmTarvel"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Communication Serial Port"));
    QCOMPARE(w.size(), QSize(733, 446));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(w.findChild<TerminalBox *>(QStringLiteral("txtRXTX"))->baseColor(), QColor(0xC0, 0xFF, 0xC0));
    QCOMPARE(w.findChild<TerminalBox *>(QStringLiteral("txtRXTX2"))->baseColor(), QColor(0xFF, 0xC0, 0xFF));
    QVERIFY(w.findChild<QWidget *>(QStringLiteral("Line1")));
    // Our own icon, also when the desktop's theme has none by our name.
    QVERIFY(!w.windowIcon().isNull());
    // QIcon gives a smaller pixmap when it has no image large enough, so the full 48 by 48 shows
    // that the icon holds one of at least that size.
    QCOMPARE(w.windowIcon().pixmap(48, 48).size(), QSize(48, 48));
}

// Nothing is stored, so loading must leave the defaults without a message: both ports closed,
// event-driven mode in both channels and echo off.
void TestFrmTarvel::loadWithEmptyStore()
{
    frmTarvel &w = newWindow();
    WindowDriver d(w);
    w.Form_Load();
    QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
    QCOMPARE(d.find<QLabel>("Label2")->text(), QStringLiteral("122226/09:15:30"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Velmora : ติดต่อทาง Serial Port"));
    for (const char *box : { "txtRXTX", "txtRXTX2" }) {
        // Loading selects the mode in each channel, which writes this line into its box.
        QCOMPARE(d.find<TerminalBox>(box)->text(), QStringLiteral("Mode Event-driven\r\n"));
        QCOMPARE(d.find<TerminalBox>(box)->textColor(), QColor(0xFF, 0x00, 0x00));
    }
    QVERIFY(d.find<QRadioButton>("optModeRXTX(0)")->isChecked());
    QVERIFY(d.find<QRadioButton>("optModeRXTX2(0)")->isChecked());
    QCOMPARE(d.find<QLabel>("lblOncom")->text(), QStringLiteral("Commport Setting"));
    QCOMPARE(d.find<QLabel>("lblOncom2")->text(), QStringLiteral("Commport Setting"));
    // Loading does not run the clock, so the label keeps its caption until the first tick.
    QCOMPARE(d.find<QLabel>("Label1")->text(), QStringLiteral("Time"));
    QVERIFY(!w.MSComm1.PortOpen());
    QVERIFY(!w.MSComm2.PortOpen());
    QCOMPARE(w.MSComm1.Settings(), QStringLiteral("9600,n,8,1"));
    QCOMPARE(w.MSComm2.CommPort(), 1);
    QVERIFY(!w.modTarvel().EchoOn);
    QCOMPARE(w.channel1().PortMode, qint16(0));
    QCOMPARE(w.channel2().PortMode, qint16(0));
    QVERIFY(!w.loadFailures().failed());
}

// Loading goes in a fixed order: channel 1's mode, the stored record, then channel 2. The x in the
// parity position stops it in the middle, and the checks show how far it came.
void TestFrmTarvel::loadStopsOnRejectedSettings()
{
    QVERIFY(m_env->writeStoreFile("[Properties]\nSettings=\"9600,x,8,1\"\nCommPort=3\n"));
    frmTarvel &w = newWindow();
    WindowDriver d(w);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Set up before loading, because the message appears during Form_Load and has to be answered
    // there. The callback notes the icon while the box still exists.
    MessageBoxDriver::Answerer answer(QMessageBox::Ok, [&](QMessageBox *box) { icon = box->icon(); });
    w.Form_Load();
    QCOMPARE(answer.count(), 1);
    const QString text = answer.lastText();
    QVERIFY2(text.contains(QStringLiteral("parity"), Qt::CaseInsensitive), qPrintable(text));
    QCOMPARE(icon, QMessageBox::Warning);
    QCOMPARE(w.MSComm1.CommPort(), 1); // the restore stopped before the port number
    QCOMPARE(d.find<TerminalBox>("txtRXTX")->text(), QStringLiteral("Mode Event-driven\r\n"));
    // Channel 2's part was not reached: no mode line, no button checked and no red text.
    QCOMPARE(d.find<TerminalBox>("txtRXTX2")->text(), QString());
    QVERIFY(!d.find<QRadioButton>("optModeRXTX2(0)")->isChecked());
    QVERIFY(d.find<TerminalBox>("txtRXTX2")->textColor() != QColor(0xFF, 0x00, 0x00));
}

void TestFrmTarvel::loadRestoresEchoAndPort()
{
    QVERIFY(m_env->writeStoreFile("[Properties]\nSettings=\"19200,e,7,2\"\nCommPort=4\nHandshaking=1\nEcho=True\n"));
    frmTarvel &w = newWindow();
    w.Form_Load();
    QVERIFY(MessageBoxDriver::visibleBoxes().isEmpty());
    // There is one stored record, and both ports take their settings from it.
    for (MSComm *port : { &w.MSComm1, &w.MSComm2 }) {
        QCOMPARE(port->Settings(), QStringLiteral("19200,e,7,2"));
        QCOMPARE(port->CommPort(), 4);
        QCOMPARE(port->Handshaking(), 1);
    }
    QVERIFY(w.modTarvel().EchoOn);
    // Restoring the settings does not open a port, and the label keeps its designed caption.
    QCOMPARE(w.findChild<QLabel *>(QStringLiteral("lblOncom"))->text(), QStringLiteral("Commport Setting"));
}

void TestFrmTarvel::clockTickKeepsDayFile()
{
    frmTarvel &w = newWindow();
    WindowDriver d(w);
    w.Form_Load();
    // Calls the tick directly, so the test need not wait for the timer.
    w.clockTick();
    QCOMPARE(d.find<QLabel>("Label1")->text(), QStringLiteral("122226/09:15:30"));
    QCOMPARE(d.find<QLineEdit>("txtfilename")->text(), QStringLiteral("122226"));
    const QString dayFile = w.captureLog().folder() + QStringLiteral("/122226.txt");
    // The tick itself creates the day file, even though nothing has been captured yet.
    QVERIFY(QFile::exists(dayFile));
    // The first line of the tooltip is the full path; what follows it is not checked here.
    QCOMPARE(d.find<QLineEdit>("txtfilename")->toolTip().section(QLatin1Char('\n'), 0, 0), dayFile);

    // Deleted while running: back with the next tick. Typed text lasts until the next tick too.
    QVERIFY(QFile::remove(dayFile));
    d.find<QLineEdit>("txtfilename")->setText(QStringLiteral("X"));
    m_now = m_now.addSecs(1);
    w.clockTick();
    QVERIFY(QFile::exists(dayFile));
    QCOMPARE(d.find<QLineEdit>("txtfilename")->text(), QStringLiteral("122226"));

    // The real timer drives the same thing every second.
    m_now = m_now.addSecs(1);
    // Two seconds were added to 09:15:30 in all, hence 32. The limit of three seconds leaves room
    // for more than one tick of a one-second timer.
    QTRY_COMPARE_WITH_TIMEOUT(d.find<QLabel>("Label1")->text(), QStringLiteral("122226/09:15:32"), 3000);
}

void TestFrmTarvel::dayChangeStartsNewFile()
{
    // One second before midnight. The next tick comes at 00:00:01, so midnight itself is skipped
    // and the change has to be seen from the date, not from a tick at exactly 00:00:00.
    m_now = QDateTime(QDate(2026, 12, 22), QTime(23, 59, 59));
    frmTarvel &w = newWindow();
    WindowDriver d(w);
    w.Form_Load();
    w.clockTick();
    m_now = m_now.addSecs(2);
    w.clockTick();
    QCOMPARE(d.find<QLabel>("Label2")->text(), QStringLiteral("122326/00:00:01"));
    QCOMPARE(d.find<QLineEdit>("txtfilename")->text(), QStringLiteral("122326"));
    QVERIFY(QFile::exists(w.captureLog().folder() + QStringLiteral("/122326.txt")));
    // Yesterday's file stays beside the new one.
    QVERIFY(QFile::exists(w.captureLog().folder() + QStringLiteral("/122226.txt")));
}

void TestFrmTarvel::testButtonWritesFiveLines()
{
    frmTarvel &w = newWindow();
    WindowDriver d(w);
    w.Form_Load();
    // The tick puts 122226 into the name field, which the button takes its file name from.
    w.clockTick();
    d.click("Command1");
    QFile f(w.captureLog().folder() + QStringLiteral("/122226.txt"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Ten digits and CR LF make 12 bytes a line, 60 in all, and the file holds nothing else.
    QCOMPARE(f.readAll(), QByteArray("1234567890\r\n").repeated(5));

    // A name that is no file: a clear message, nothing written.
    d.find<QLineEdit>("txtfilename")->setText(QStringLiteral("../outside"));
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    d.click("Command1");
    QCOMPARE(answer.count(), 1);
    QVERIFY2(answer.lastText().contains(QStringLiteral("../outside")), qPrintable(answer.lastText()));
    // The name with its extension would lie one level above the capture folder, where no file may
    // appear.
    QVERIFY(!QFile::exists(w.captureLog().folder() + QStringLiteral("/../outside.txt")));
}

// Since a file takes the folder's place, the day file cannot be made. The tick must report that
// and the program must go on.
void TestFrmTarvel::dayFileThatCannotBeCreated()
{
    // A plain file where the capture folder should be.
    const QString blocker = m_env->root() + QStringLiteral("/blocker");
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    // Replaces the folder set in init, before the window is made.
    m_env->setCaptureFolder(blocker);
    frmTarvel &w = newWindow();
    w.Form_Load();
    MessageBoxDriver::Answerer answer(QMessageBox::Ok);
    w.clockTick();
    QCOMPARE(answer.count(), 1);
    // The message must name the path that failed, so that the user can find it.
    QVERIFY2(answer.lastText().contains(QStringLiteral("blocker")), qPrintable(answer.lastText()));
    // Tried again every second, but said only once until it works.
    m_now = m_now.addSecs(1);
    w.clockTick();
    // The count stays at 1 after a second failing tick; a message every second would make the
    // window unusable.
    QCOMPARE(answer.count(), 1);
    // The name of the day is shown even though its file could not be created.
    QCOMPARE(w.findChild<QLineEdit *>(QStringLiteral("txtfilename"))->text(), QStringLiteral("122226"));
}

QTEST_MAIN(TestFrmTarvel)
#include "tst_frmtarvel.moc"
