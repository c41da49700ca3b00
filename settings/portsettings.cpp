#include "portsettings.h"

#include "failurerecord.h"
#include "modtarvel.h"
#include "mscomm.h"
#include "settingsstore.h"
#include "storedvalue.h"

namespace {
constexpr QLatin1StringView kShared("Properties");
constexpr QLatin1StringView kSettings("Settings");
constexpr QLatin1StringView kCommPort("CommPort");
constexpr QLatin1StringView kHandshaking("Handshaking");
constexpr QLatin1StringView kEcho("Echo");
constexpr QLatin1StringView kOpenAtStart("OpenAtStart");

constexpr int kLongestPrompt = 1000; // characters

// True when the restore stops here; a failure said and gone past is cleared.
bool testFailure(FailureRecord &failures, const PortSettings::FailureBox &showFailure,
                 PortSettings::OnFailure onFailure, const QString &section, QLatin1StringView key)
{
    if (!failures.failed())
        return false;
    // A hand-edited store can hold a value of megabytes, which the port quotes in its
    // description; a box that size takes seconds to lay out and fills the screen.
    QString description = failures.description();
    if (description.size() > kLongestPrompt)
        description = description.left(kLongestPrompt) + QChar(0x2026);
    if (onFailure == PortSettings::OnFailure::GoOn) {
        if (showFailure)
            showFailure(QStringLiteral("[%1] %2: ").arg(section, key) + description);
        failures.enter();
        return false;
    }
    if (showFailure)
        showFailure(description);
    return true;
}

// The channel's own section once a dialog of this version has saved it; stores
// written before hold the shared record only.
QString recordSection(const SettingsStore &store, const QString &channelSection)
{
    for (QLatin1StringView key : { kSettings, kCommPort, kHandshaking }) {
        if (!store.read(channelSection, key).isEmpty())
            return channelSection;
    }
    return kShared;
}
}

namespace PortSettings {
QString channelSection(int channel)
{
    return QStringLiteral("Channel%1").arg(channel);
}

Outcome RestorePortSettings(MSComm &port, const QString &channelSection, ModTarvel &mod, FailureRecord &failures,
                            SettingsStore &store, const FailureBox &showFailure, OnFailure onFailure)
{
    const QString section = recordSection(store, channelSection);
    const QString settings = store.read(section, kSettings);
    if (!settings.isEmpty()) {
        if (!port.setSettings(settings))
            failures.record(port.errorString());
        if (testFailure(failures, showFailure, onFailure, section, kSettings))
            return Outcome::Stop;
    }

    // No test here: a rejected number surfaces only at the handshaking test.
    const QString commPort = store.read(section, kCommPort);
    if (!commPort.isEmpty()) {
        QString why;
        if (const auto number = StoredValue::toInt16(commPort, &why)) {
            if (!port.setCommPort(*number))
                failures.record(port.errorString());
        } else {
            failures.record(why);
        }
        // The window's load says a rejected number at the handshaking test, as it always has.
        if (onFailure == PortSettings::OnFailure::GoOn)
            testFailure(failures, showFailure, onFailure, section, kCommPort);
    }

    const QString handshaking = store.read(section, kHandshaking);
    if (!handshaking.isEmpty()) {
        QString why;
        if (const auto mode = StoredValue::toInt32(handshaking, &why)) {
            if (!port.setHandshaking(*mode))
                failures.record(port.errorString());
        } else {
            failures.record(why);
        }
        if (testFailure(failures, showFailure, onFailure, section, kHandshaking))
            return Outcome::Stop;
    }

    QString why;
    const QString echo = store.read(kShared, kEcho);
    if (const auto flag = StoredValue::toBool(echo, &why))
        mod.EchoOn = *flag;
    else
        failures.record(why);
    // A missing flag is no failure worth saying.
    if (onFailure == PortSettings::OnFailure::GoOn && !echo.isEmpty())
        testFailure(failures, showFailure, onFailure, kShared, kEcho);

    return Outcome::GoOn;
}

void SavePortSettings(const MSComm &port, const QString &channelSection, const ModTarvel &mod,
                      SettingsStore &store)
{
    // Read back from the port, so the record holds what the port accepted. The
    // shared record stays as it always was, for other tools and older versions.
    const QString settings = port.Settings();
    const QString commPort = QString::number(port.CommPort());
    const QString handshaking = QString::number(port.Handshaking());
    for (const QString &section : { QString(kShared), channelSection }) {
        store.write(section, kSettings, settings);
        store.write(section, kCommPort, commPort);
        store.write(section, kHandshaking, handshaking);
    }
    store.write(kShared, kEcho, StoredValue::fromBool(mod.EchoOn));
}

bool openAtStart(const SettingsStore &store, const QString &channelSection)
{
    return StoredValue::toBool(store.read(channelSection, kOpenAtStart), nullptr).value_or(false);
}

void setOpenAtStart(SettingsStore &store, const QString &channelSection, bool open)
{
    store.write(channelSection, kOpenAtStart, StoredValue::fromBool(open));
}
}
