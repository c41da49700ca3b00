/*
 * Feeds 200000 pseudo-random settings strings to MSComm::setSettings and compares each verdict
 * with a second, separately written statement of the rule. Strings are junk, known good ones, or
 * good ones with a few edits, so many lie close to the border between valid and invalid. Every
 * draw comes from one generator with a fixed seed, so a failing case number can be reached again.
 * An added or removed draw shifts all later cases.
 */
#include "mscomm.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <climits>

namespace {
// The rule written out again, independently of the component: four fields, no
// blanks, a positive whole speed, one parity letter, 4 to 8 data bits, 1, 1.5 or 2
// stop bits.
bool expectValid(const QString &text)
{
    // \z, unlike $, refuses a trailing newline, which the alphabet below can produce.
    static const QRegularExpression shape(
        QStringLiteral("\\A([0-9]+),([eonmsEONMS]),([45678]),(1|1\\.5|2)\\z"));
    const QRegularExpressionMatch m = shape.match(text);
    if (!m.hasMatch())
        return false;
    QString digits = m.captured(1);
    // Zeros in front do not count towards the length: "0009600" becomes "9600", while "000" keeps
    // one zero and fails the speed > 0 test.
    while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
        digits.remove(0, 1);
    // INT_MAX has ten digits. Ten digits fit a qlonglong, so 2147483648 is refused by a true
    // comparison, not by overflow.
    if (digits.size() > 10)
        return false;
    const qlonglong speed = digits.toLongLong();
    return speed > 0 && speed <= INT_MAX;
}

const QString kValid[] = {
    QStringLiteral("9600,n,8,1"), QStringLiteral("115200,E,7,2"), QStringLiteral("300,m,5,1.5"),
    QStringLiteral("2147483647,s,4,1"), QStringLiteral("1,O,6,2"),
};
const QString kAlphabet = QStringLiteral("0123456789,.,eonmsEONMSxX -+\t\n\u0E01\u00e9");

QChar randomChar(QRandomGenerator &rng)
{
    // The upper bound is exclusive, so the code units stay below the surrogates and above zero.
    if (rng.bounded(10) == 0)
        return QChar(char16_t(rng.bounded(1, 0xD7FF)));
    return kAlphabet[rng.bounded(int(kAlphabet.size()))];
}

QString mutate(QString text, QRandomGenerator &rng)
{
    const int edits = rng.bounded(1, 4);
    for (int i = 0; i < edits; ++i) {
        // pos is before an existing character, so only an empty text grows at its end.
        const int pos = text.isEmpty() ? 0 : rng.bounded(int(text.size()));
        switch (rng.bounded(5)) {
        case 0: text.insert(pos, randomChar(rng)); break;
        case 1: if (!text.isEmpty()) text.remove(pos, 1); break;
        case 2: if (!text.isEmpty()) text[pos] = randomChar(rng); break;
        case 3: text.insert(pos, QString::number(rng.bounded(100000))); break;
        default: if (!text.isEmpty()) text = text.left(pos); break;
        }
    }
    return text;
}

QString junk(QRandomGenerator &rng)
{
    QString text;
    const int length = rng.bounded(0, 20);
    for (int i = 0; i < length; ++i)
        text += randomChar(rng);
    return text;
}
}

class TestSettingsFuzz : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomSettingsStrings()
    {
        const quint32 seed = 20240611;
        QRandomGenerator rng(seed);
        int valid = 0;
        int invalid = 0;
        for (int i = 0; i < 200000; ++i) {
            const int kind = rng.bounded(4);
            // A quarter junk, a quarter untouched, half mutated; the bound 5 must match the length
            // of kValid.
            const QString text = kind == 0 ? junk(rng)
                : kind == 1 ? kValid[rng.bounded(5)]
                            : mutate(kValid[rng.bounded(5)], rng);
            MSComm port;
            const bool expected = expectValid(text);
            const bool accepted = port.setSettings(text);
            if (accepted != expected)
                QFAIL(qPrintable(QStringLiteral("seed %1 case %2: \"%3\" accepted=%4 expected=%5 (%6)")
                                     .arg(seed).arg(i).arg(text).arg(accepted).arg(expected).arg(port.errorString())));
            if (accepted) {
                ++valid;
                QString lowered = text;
                // Accepted here means expectValid agreed, so a comma with a parity letter after it
                // exists.
                const int firstComma = int(text.indexOf(QLatin1Char(',')));
                lowered[firstComma + 1] = lowered[firstComma + 1].toLower();
                QCOMPARE(port.Settings(), lowered);
                QVERIFY(port.errorString().isEmpty());
            } else {
                ++invalid;
                QVERIFY2(!port.errorString().isEmpty(), qPrintable(text));
                // The port is new in each round, so a refused string must leave the default in
                // place.
                QCOMPARE(port.Settings(), QStringLiteral("9600,n,8,1"));
            }
        }
        qInfo("%d valid and %d invalid strings", valid, invalid);
        // Guards against a generator that drifts to one side and leaves a branch nearly untested.
        QVERIFY(valid > 1000);
        QVERIFY(invalid > 1000);
    }
};

QTEST_GUILESS_MAIN(TestSettingsFuzz)
#include "tst_settingsfuzz.moc"
