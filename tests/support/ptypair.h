#pragma once

#include <QByteArray>
#include <QString>

// A real pseudo-terminal pair: the program opens the slave path as its serial
// device, the test plays the far end on the master side.
class PtyPair
{
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    bool isValid() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }
    int masterFd() const { return m_master; }

    // Writes everything to the far end; false on an I/O error.
    bool write(const QByteArray &bytes);
    // Reads what the program sent, waiting up to timeoutMs for at least `atLeast` bytes
    // while the Qt event loop keeps running. The default is only a ceiling for bytes
    // that are due, long enough for a sanitizer build on a loaded machine; a check
    // that nothing comes passes its own short wait.
    QByteArray read(int atLeast = 1, int timeoutMs = 30000); // milliseconds
    // The line as the device was last set up, read from the far end: its speed
    // (a termios B constant) and its input flags.
    unsigned int speed() const;
    unsigned int inputFlags() const;
    // Waits up to timeoutMs, without running the event loop, until the device side
    // holds at least `bytes` unread bytes: what the program has not read yet.
    bool waitUntilUnread(int bytes, int timeoutMs = 30000); // milliseconds
    // Closes the far end, which the device sees as a hang-up.
    void closeMaster();

private:
    int m_master = -1;
    int m_slaveKeepAlive = -1; // holds the slave open so early writes are not lost
    QString m_slavePath;
};
