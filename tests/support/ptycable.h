#pragma once

#include "ptypair.h"

#include <QString>

#include <memory>

// The phone system's end of a cable whose device keeps one name, as a site's store names it:
// pulling the cable takes the device away, plugging it in brings a new pseudo-terminal
// under the same name (a link at the given path).
class PtyCable
{
public:
    explicit PtyCable(const QString &link);
    bool isValid() const { return m_pty && m_pty->isValid(); }
    QString device() const { return m_link; }
    bool write(const QByteArray &bytes) { return m_pty->write(bytes); }
    // What the program sent out of the port.
    QByteArray read(int atLeast, int timeoutMs) { return m_pty->read(atLeast, timeoutMs); } // milliseconds
    bool pull();
    bool plugIn();

private:
    QString m_link;
    std::unique_ptr<PtyPair> m_pty;
};
