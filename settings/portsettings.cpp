#include "portsettings.h"

#include "failurerecord.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "prompts.h"
#include "settingsstore.h"
#include "storedvalue.h"

namespace {
const QString kSection = QStringLiteral("Properties");
const QString kSettings = QStringLiteral("Settings");
const QString kCommPort = QStringLiteral("CommPort");
const QString kHandshaking = QStringLiteral("Handshaking");
const QString kEcho = QStringLiteral("Echo");

constexpr int kLongestPrompt = 1000; // characters

bool testFailure(const FailureRecord &failures, QWidget *parent)
{
    if (!failures.failed())
        return false;
    // A hand-edited store can hold a value of megabytes, which the port quotes in its
    // description; a box that size takes seconds to lay out and fills the screen.
    QString description = failures.description();
    if (description.size() > kLongestPrompt)
        description = description.left(kLongestPrompt) + QChar(0x2026);
    Prompts::showExclamation(parent, description);
    return true;
}
}

namespace PortSettings {
Outcome RestorePortSettings(MSComm &port, ModTarvel &mod, FailureRecord &failures, SettingsStore &store,
                            QWidget *parent)
{
    const QString settings = store.read(kSection, kSettings);
    if (!settings.isEmpty()) {
        if (!port.setSettings(settings))
            failures.record(port.errorString());
        if (testFailure(failures, parent))
            return Outcome::Stop;
    }

    // No test here: a rejected number surfaces only at the handshaking test.
    const QString commPort = store.read(kSection, kCommPort);
    if (!commPort.isEmpty()) {
        QString why;
        if (const auto number = StoredValue::toInt16(commPort, &why)) {
            if (!port.setCommPort(*number))
                failures.record(port.errorString());
        } else {
            failures.record(why);
        }
    }

    const QString handshaking = store.read(kSection, kHandshaking);
    if (!handshaking.isEmpty()) {
        QString why;
        if (const auto mode = StoredValue::toInt32(handshaking, &why)) {
            if (!port.setHandshaking(*mode))
                failures.record(port.errorString());
        } else {
            failures.record(why);
        }
        if (testFailure(failures, parent))
            return Outcome::Stop;
    }

    QString why;
    if (const auto echo = StoredValue::toBool(store.read(kSection, kEcho), &why))
        mod.EchoOn = *echo;
    else
        failures.record(why);

    return Outcome::GoOn;
}

void SavePortSettings(const MSComm &port, const ModTarvel &mod, SettingsStore &store)
{
    // Read back from the port, so the record holds what the port accepted.
    store.write(kSection, kSettings, port.Settings());
    store.write(kSection, kCommPort, QString::number(port.CommPort()));
    store.write(kSection, kHandshaking, QString::number(port.Handshaking()));
    store.write(kSection, kEcho, StoredValue::fromBool(mod.EchoOn));
}
}
