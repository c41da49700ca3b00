#include <QTest>
class TestTerminalBox : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestTerminalBox)
#include "tst_terminalbox.moc"
