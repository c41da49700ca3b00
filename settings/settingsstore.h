#pragma once

#include <QString>

// The per-user settings store: the native QSettings of organization "Velmora" and
// the application title. Values are texts addressed by section and key; a value Qt
// would read back as a list (an unquoted "9600,n,8,1") is read as its text.
class SettingsStore
{
public:
    SettingsStore();

    QString read(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool write(const QString &section, const QString &key, const QString &value);

    // The device behind a port number: "Ports"/"Com<n>" when set, else the platform's name.
    QString deviceForPort(int portNumber) const;
    void setDeviceForPort(int portNumber, const QString &device);
    // The folder standing for the root of drive C: "Capture"/"Folder" when set,
    // else $XDG_DATA_HOME/tarvel (C:\ on Windows), created when missing.
    QString captureFolder() const;

    QString fileName() const;
};
