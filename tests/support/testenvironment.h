#pragma once

#include <QString>
#include <QTemporaryDir>

// Points the settings store and the data folder at a fresh temporary folder, so a
// test never touches the user's own store or capture files. On Windows the store is
// the registry of the prefix the tests run in: it starts and ends empty.
class TestEnvironment
{
public:
    TestEnvironment();
    ~TestEnvironment();
    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }
    QString dataHome() const { return m_dir.path() + QStringLiteral("/data"); }
    QString stateHome() const { return m_dir.path() + QStringLiteral("/state"); }
    // The file the native store writes for the program (on Windows its registry key).
    QString storeFile() const;
    // Writes a store file by hand, exactly as given; on Windows, where the store is
    // the registry, the file's values go into the program's key instead.
    bool writeStoreFile(const QByteArray &content) const;
    // Empties the program's store.
    void clearStore() const;
    // Puts a device path behind a port number ("Ports"/"Com<n>").
    void mapPort(int portNumber, const QString &device) const;
    // Writes one value of the store ("Section/Key").
    void setValue(const QString &key, const QString &value) const;
    // Points the capture at a folder ("Capture"/"Folder").
    void setCaptureFolder(const QString &folder) const;

private:
    QTemporaryDir m_dir;
};
