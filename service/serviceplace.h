#pragma once

#include <QList>
#include <QString>

// Where the capture service keeps things: its store, the day files' default folder, the
// rescue files, and the folder of its lock and the name of its local socket.
struct ServicePlace
{
    QString store;             // an INI file with the window's sections and keys
    QString defaultFolder;     // the day files, unless "Capture"/"Folder" says otherwise
    QString rescueFolder;      // held chunks the day file did not take by the stop
    QString runtimeFolder;     // the lock
    QString socketName;        // the local socket (a path on Unix, a pipe's name on Windows)
    QString viewerSocketName;  // the viewers' socket, beside it

    // The machine's: on Debian /etc/tarvel/tarvel-capture.conf, day files in
    // /var/lib/tarvel/capture; on Windows ProgramData\tarvel\tarvel-capture.ini, day files in C:\.
    // Folders systemd hands the unit (STATE_DIRECTORY, RUNTIME_DIRECTORY) are taken first.
    static ServicePlace machine();
    // Run from storeFile instead: its lock and socket go to XDG_RUNTIME_DIR, else beside the store.
    static ServicePlace forConfig(const QString &storeFile);

    // Where a window looks for a service: the machine's, then one started with --config in
    // this session (under XDG_RUNTIME_DIR; the store's name does not matter there).
    static QList<ServicePlace> nearWindow();

    QString lockFile() const;
};
