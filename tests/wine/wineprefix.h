#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// A wine prefix of the test's own in which Windows programs run: wine's commands, the
// registry through reg.exe, and the C: drive as a Linux folder.
class WinePrefix
{
public:
    explicit WinePrefix(const QString &folder);

    // Creates the prefix (wineboot); false with the reason in error().
    bool create();
    QString error() const { return m_error; }

    // The environment a wine process starts with; offscreen asks for Qt's offscreen platform.
    QProcessEnvironment environment(bool offscreen = true) const;
    QString wine() const;
    // A Linux path as a Windows program names it.
    static QString windowsPath(const QString &linuxPath);
    QString cDrive() const { return m_folder + QStringLiteral("/drive_c"); }

    // Runs `wine arguments...` to its end; its exit status, -1 when it did not end in time.
    int run(const QStringList &arguments, QByteArray *output = nullptr);
    // Imports registry text (the body of a .reg file, keys and values).
    bool importRegistry(const QString &body);
    bool hasRegistryKey(const QString &key);
    void deleteRegistryKey(const QString &key);
    // Ends every process in the prefix and waits until they are gone.
    void stopAll();
    // Waits until every process in the prefix has ended by itself.
    void waitForAll();

private:
    bool runServer(const QString &option);

    QString m_folder;
    QString m_error;
};
