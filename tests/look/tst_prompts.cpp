// The message boxes as the user sees them: a window manager cuts a title that is
// wider than its box, and the error prompt's title is its instruction; a box has the
// window's face.
#include "apptitle.h"
#include "formlook.h"
#include "prompts.h"

#include "messageboxdriver.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QTest>

class TestPrompts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void wideEnoughForTitle_data();
    void wideEnoughForTitle();
    void windowFace_data();
    void windowFace();

private:
    // Shows the box of the kind (0 error prompt, 1 failure, 2 exclamation) and answers it.
    static void show(int kind, QWidget *parent, const QString &text);
};

void TestPrompts::show(int kind, QWidget *parent, const QString &text)
{
    if (kind == 0)
        QVERIFY(Prompts::askErrorPrompt(parent, text));
    else if (kind == 1)
        Prompts::showFailure(parent, text);
    else
        Prompts::showExclamation(parent, text);
}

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
    show(kind, &parent, text);
    QCOMPARE(answer.count(), 1);
    QCOMPARE(shownTitle, title);
    // A bold title bar face, plus room for the window manager's buttons beside it.
    QFont bold = QApplication::font();
    bold.setBold(true);
    const int titleWidth = QFontMetrics(bold).horizontalAdvance(title);
    QVERIFY2(width >= titleWidth + 100, qPrintable(QStringLiteral("box %1, title %2").arg(width).arg(titleWidth)));
    QVERIFY(width > textWidth);
}

void TestPrompts::windowFace_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("error prompt") << 0;
    QTest::newRow("failure") << 1;
    QTest::newRow("exclamation") << 2;
}

// A box is a window of its own and takes no face from the form it belongs to: it is
// given the form's, not the desktop's message face.
void TestPrompts::windowFace()
{
    QFETCH(int, kind);
    QWidget form;
    FormLook::applyTo(&form);
    form.show();
    QString family;
    qreal points = 0;
    MessageBoxDriver::Answerer answer(QMessageBox::Ok, [&](QMessageBox *box) {
        const auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        const QFontInfo shown(label ? label->font() : QFont());
        family = shown.family();
        points = shown.pointSizeF();
    });
    show(kind, &form, QStringLiteral("Framing Error"));
    QCOMPARE(answer.count(), 1);
    const QFontInfo face(form.font());
    QCOMPARE(family, face.family());
    QCOMPARE(points, face.pointSizeF());
}

QTEST_MAIN(TestPrompts)
#include "tst_prompts.moc"
