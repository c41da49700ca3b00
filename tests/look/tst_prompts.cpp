// The message boxes as the user sees them: a window manager cuts a title that is
// wider than its box, and the error prompt's title is its instruction.
#include "apptitle.h"
#include "prompts.h"

#include "messageboxdriver.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

class TestPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wideEnoughForTitle_data();
    void wideEnoughForTitle();
};

void TestPrompts::wideEnoughForTitle_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    const QString prompt = QStringLiteral("Click Cancel to quit, OK to ignore.");
    QTest::newRow("error prompt, short text") << 0 << QStringLiteral("Framing Error") << prompt;
    QTest::newRow("error prompt, device text") << 0 << QStringLiteral("Device Removed: /dev/ttyUSB0") << prompt;
    QTest::newRow("failure, short text") << 1 << QStringLiteral("x") << appTitle();
    QTest::newRow("exclamation, short text") << 2 << QStringLiteral("x") << appTitle();
}

void TestPrompts::wideEnoughForTitle()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, title);
    QWidget parent;
    parent.show();
    int width = 0;
    QString shownTitle;
    int textWidth = 0;
    MessageBoxDriver::Answerer answer(QMessageBox::Ok, [&](QMessageBox *box) {
        width = box->width();
        shownTitle = box->windowTitle();
        textWidth = QFontMetrics(box->font()).horizontalAdvance(text);
    });
    if (kind == 0)
        QVERIFY(Prompts::askErrorPrompt(&parent, text));
    else if (kind == 1)
        Prompts::showFailure(&parent, text);
    else
        Prompts::showExclamation(&parent, text);
    QCOMPARE(answer.count(), 1);
    QCOMPARE(shownTitle, title);
    // A bold title bar face, plus room for the window manager's buttons beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
    QVERIFY2(width >= titleWidth + 100, qPrintable(QStringLiteral("box %1, title %2").arg(width).arg(titleWidth)));
    QVERIFY(width > textWidth);
}

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
