// The alarm's keys of the store, as a user may write them by hand.
#include "alarmsettings.h"
#include "settingsstore.h"

#include "testenvironment.h"

#include <QTest>

#include <memory>

class TestAlarmSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void minutesAsWritten_data();
    void minutesAsWritten();
    void writtenMinutesReadBack();
    void alertProgram();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestAlarmSettings::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

void TestAlarmSettings::minutesAsWritten_data()
{
    QTest::addColumn<QString>("stored"); // a null text: the key is missing
    QTest::addColumn<int>("minutes");
    QTest::addColumn<bool>("said");
    QTest::newRow("missing") << QString() << 0 << false;
    QTest::newRow("empty") << QStringLiteral("") << 0 << false;
    QTest::newRow("off") << QStringLiteral("0") << 0 << false;
    QTest::newRow("half an hour, blanks around") << QStringLiteral(" 30 ") << 30 << false;
    QTest::newRow("a day") << QStringLiteral("1440") << 1440 << false;
    QTest::newRow("more than a day") << QStringLiteral("1441") << 0 << true;
    QTest::newRow("negative") << QStringLiteral("-5") << 0 << true;
    QTest::newRow("a word") << QStringLiteral("soon") << 0 << true;
    QTest::newRow("a fraction") << QStringLiteral("2.5") << 0 << true;
    QTest::newRow("past 32 bits") << QStringLiteral("99999999999") << 0 << true;
}

void TestAlarmSettings::minutesAsWritten()
{
    QFETCH(QString, stored);
    QFETCH(int, minutes);
    QFETCH(bool, said);
    if (!stored.isNull())
        m_env->setValue(QStringLiteral("Channel1/AlarmMinutes"), stored);
    const SettingsStore store;
    QString why;
    QCOMPARE(AlarmSettings::minutes(store, QStringLiteral("Channel1"), &why), minutes);
    QCOMPARE(!why.isEmpty(), said);
    if (said)
        QVERIFY2(why.contains(QStringLiteral("alarm off")), qPrintable(why));
}

void TestAlarmSettings::writtenMinutesReadBack()
{
    SettingsStore store;
    AlarmSettings::setMinutes(store, QStringLiteral("Channel1"), 45);
    QCOMPARE(AlarmSettings::minutes(store, QStringLiteral("Channel1")), 45);
    // Each channel's own.
    QCOMPARE(AlarmSettings::minutes(store, QStringLiteral("Channel2")), 0);
}

void TestAlarmSettings::alertProgram()
{
    const SettingsStore store;
    QCOMPARE(AlarmSettings::alertProgram(store), QString());
    m_env->setValue(QStringLiteral("Alarm/Command"), QStringLiteral("  /usr/local/bin/tarvel-alert  "));
    QCOMPARE(AlarmSettings::alertProgram(store), QStringLiteral("/usr/local/bin/tarvel-alert"));
}

QTEST_GUILESS_MAIN(TestAlarmSettings)
#include "tst_alarmsettings.moc"
