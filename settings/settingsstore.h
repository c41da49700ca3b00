#pragma once

#include "capturefolder.h"

#include <QMap>
#include <QString>

class QSettings;

// The per-user settings store: the native QSettings of organization "Velmora" and
// the application title; or one INI file with the same sections and keys, as the
// machine's capture service keeps. Values are texts addressed by section and key; a
// value Qt would read back as a list (an unquoted "9600,n,8,1") is read as its text.
class SettingsStore
{
public:
    SettingsStore();
    // The store in iniFile; day files go to defaultCaptureFolder unless "Capture"/"Folder" says otherwise.
    SettingsStore(const QString &iniFile, const QString &defaultCaptureFolder);

    QString read(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool write(const QString &section, const QString &key, const QString &value);

    // The device behind a port number: one tried for this run when there is one,
    // else "Ports"/"Com<n>" when set, else the platform's name.
    QString deviceForPort(int portNumber) const;
    void setDeviceForPort(int portNumber, const QString &device);
    // Puts a device behind a port number for this run only, writing nothing; an
    // empty device stands for the platform's name. setDeviceForPort or
    // forgetTriedDevice ends it.
    void tryDeviceForPort(int portNumber, const QString &device);
    void forgetTriedDevice(int portNumber);

    // "Ports"/"ListenerIdle": seconds a listener's caller may send nothing before it
    // gives way to a new caller when all places are taken, 0 never; 300 when missing or not a whole number
    // from 0 up. In milliseconds.
    qint64 listenerIdleLimit() const;

    // False when the store's file exists but cannot be read (no permission, a
    // folder in its place), with why; a missing or empty file reads fine.
    bool isReadable(QString *why) const;
    // The folder standing for the root of drive C: "Capture"/"Folder" when set,
    // else $XDG_DATA_HOME/tarvel, created when missing. On Windows C:\ itself, or
    // Documents\tarvel, with a notice, where C:\ refuses a new file.
    CaptureFolder::Choice captureFolder() const;

    QString fileName() const;

private:
    QSettings open() const;

    QString m_iniFile;             // empty: the user's native store
    QString m_defaultCaptureFolder; // with an INI file only
    QMap<int, QString> m_triedDevices; // port number -> device, for this run only
};
