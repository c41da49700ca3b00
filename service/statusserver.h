#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QLocalServer;

// The service's local socket: a caller gets what the capture panel would show and the
// socket closes. Only the status goes out, no record. Anyone on the machine may ask, as
// anyone may look at a service's state.
class StatusServer : public QObject
{
    Q_OBJECT

public:
    // capturing: true while the capture works; text: the status lines.
    using Status = std::function<std::pair<bool, QString>()>;

    StatusServer(Status status, QObject *parent = nullptr);
    // Listens on name, taking over a socket file a stopped service left; false with errorString().
    bool listen(const QString &name);
    QString errorString() const { return m_errorString; }

    // The answer's first line: "capturing" or "not capturing".
    static QString stateWord(bool capturing);

private:
    void answer();

    Status m_status;
    QLocalServer *m_server = nullptr;
    QString m_errorString;
};
