// The controls the window and the dialogs are built of: a bold control draws bold,
// whichever label draws it and whatever its colour.
#include "controlfactory.h"
#include "formlook.h"
#include "testenvironment.h"

#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QWidget>

Q_DECLARE_METATYPE(ControlFactory::LabelKind)

namespace {
// Pixels of the image that are not its top-left pixel's colour: the ink of a text.
int inkOf(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRgb paper = rgb.pixel(rgb.width() / 2, 2);
    int ink = 0;
    for (int y = 4; y < rgb.height() - 4; ++y)
        for (int x = 4; x < rgb.width() - 4; ++x)
            ink += rgb.pixel(x, y) != paper;
    return ink;
}
}

class TestControlFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boldDrawsBold_data();
    void boldDrawsBold();
};

void TestControlFactory::boldDrawsBold_data()
{
    using ControlFactory::LabelKind;
    QTest::addColumn<LabelKind>("kind");
    QTest::addColumn<QColor>("color");
    QTest::newRow("plain") << LabelKind::Plain << QColor();
    QTest::newRow("plain, coloured") << LabelKind::Plain << QColor(0x0000C0);
    QTest::newRow("kept paints, coloured") << LabelKind::KeptPaints << QColor(0x0000C0);
    QTest::newRow("clock") << LabelKind::Clock << QColor();
    QTest::newRow("clock, coloured") << LabelKind::Clock << QColor(0xC00000);
    QTest::newRow("fresh text") << LabelKind::FreshText << QColor();
}

void TestControlFactory::boldDrawsBold()
{
    QFETCH(ControlFactory::LabelKind, kind);
    QFETCH(QColor, color);
    TestEnvironment env;
    QWidget form;
    FormLook::applyTo(&form);
    form.resize(200, 80);
    const QString text = QStringLiteral("Status : 20:41:04");
    QLabel *bold = ControlFactory::label(&form, QStringLiteral("bold"), text, 0, 0, 2700, 285,
                                         { .bold = true, .textColor = color, .kind = kind });
    QLabel *regular = ControlFactory::label(&form, QStringLiteral("regular"), text, 0, 450, 2700, 285,
                                            { .textColor = color, .kind = kind });
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(QFontInfo(bold->font()).bold());
    const int boldInk = inkOf(bold->grab().toImage());
    const int regularInk = inkOf(regular->grab().toImage());
    QVERIFY2(regularInk > 0 && boldInk > regularInk * 11 / 10,
             qPrintable(QStringLiteral("bold %1 pixels of ink, regular %2; face %3")
                            .arg(boldInk).arg(regularInk).arg(QFontInfo(bold->font()).family())));
}

QTEST_MAIN(TestControlFactory)
#include "tst_controlfactory.moc"
