// What the program does on Windows only: the session's end closes it as a window
// close does, the Thai face comes inside it, bold controls get a bold face, and its
// own files go to the user's local application data.
#include "frmtarvel.h"
#include "rescuefiles.h"
#include "sessionend.h"
#include "terminalfont.h"
#include "testenvironment.h"

#include <QAbstractEventDispatcher>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <windows.h>

namespace {
// A message as the system sends it to each top-level window.
bool deliver(UINT message, WPARAM wParam)
{
    MSG msg {};
    msg.message = message;
    msg.wParam = wParam;
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("windows_generic_MSG", &msg, &result);
}
}

class TestWindowsApp : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sessionEndClosesTheWindow()
    {
        TestEnvironment env;
        frmTarvel window;
        window.Form_Load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        SessionEnd sessionEnd;
        window.followSessionEnd(sessionEnd);
        QSignalSpy ending(&sessionEnd, &SessionEnd::ending);

        // Asked, or ended and then cancelled by another program: nothing happens.
        QVERIFY(!deliver(WM_QUERYENDSESSION, 0));
        QVERIFY(!deliver(WM_ENDSESSION, FALSE));
        QCOMPARE(ending.count(), 0);
        QVERIFY(window.isVisible());

        // The end: done before the message returns, since the process may end then.
        QVERIFY(!deliver(WM_ENDSESSION, TRUE)); // Qt's own handling goes on
        QCOMPARE(ending.count(), 1);
        QVERIFY(!window.isVisible());
        QVERIFY(!window.MSComm1.PortOpen());
        QVERIFY(!window.MSComm2.PortOpen());
        // Every top-level window gets one; the program ends once.
        QVERIFY(!deliver(WM_ENDSESSION, TRUE));
        QCOMPARE(ending.count(), 1);
    }

    void thaiFaceComesInside()
    {
        const QFont face = TerminalFont::face();
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Tlwg Typo")));
        QCOMPARE(QFontInfo(face).family(), QStringLiteral("Tlwg Typo"));
        // Columns hold: a Thai consonant is as wide as a digit and a Latin letter.
        const QFontMetricsF metrics(face);
        const qreal digit = metrics.horizontalAdvance(QLatin1Char('0'));
        QVERIFY(digit > 0);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("ก")), digit);
        QCOMPARE(metrics.horizontalAdvance(QLatin1Char('W')), digit);
        QCOMPARE(metrics.horizontalAdvance(QStringLiteral("ติดต่อ")), 4 * digit); // two marks take no column
    }

    // The window's face has a bold of its own here: a bold control gets it, not a
    // regular face the font engine might draw without its weight.
    void boldControlsAreBold()
    {
        TestEnvironment env;
        frmTarvel window;
        window.Form_Load();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        for (const char *name : { "Label1", "lblStatus", "lblTime", "lblStatus2", "lblTime2", "cmdOnOffPort" }) {
            QWidget *control = window.findChild<QWidget *>(QString::fromLatin1(name));
            QVERIFY2(control, name);
            const QFontInfo got(control->font());
            QVERIFY2(control->font().bold() && got.bold() && got.weight() >= QFont::Bold,
                     qPrintable(QStringLiteral("%1: %2, weight %3").arg(QLatin1String(name), got.family()).arg(got.weight())));
        }
    }

    void ownFilesInLocalApplicationData()
    {
        const QString local = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY2(local.endsWith(QStringLiteral("/AppData/Local")), qPrintable(local));
        QCOMPARE(RescueFiles::folder(), local + QStringLiteral("/tarvel/rescue"));
    }
};

QTEST_MAIN(TestWindowsApp)
#include "tst_windowsapp.moc"
