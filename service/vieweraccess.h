#pragma once

#include <QByteArray>
#include <QString>

// Who may watch channel 1 through the service: call records are personal data. Root (SYSTEM
// and the Administrators on Windows), the service's own user, and the members of one local
// group. On Linux the peer's credentials as the kernel gives them (SO_PEERCRED,
// SO_PEERGROUPS); on Windows the token the client opened the pipe with, seen by impersonating
// it for a moment, and a client from another computer is refused.
class ViewerAccess
{
public:
    static constexpr const char *kDefaultGroup = "tarvel-viewers";

    // group: the local group whose members may watch; resolved once here.
    explicit ViewerAccess(const QString &group = QString::fromLatin1(kDefaultGroup));

    // The refusal for the peer on this connected socket, or empty when it may watch. who is
    // filled with the peer for the log ("uid 1000, pid 4242"; "DESK\anna, pid 4242").
    QString refusal(qintptr socketDescriptor, QString *who) const;

    QString group() const { return m_group; }
    // Empty, or why the group does not count (it does not exist on this machine).
    QString groupProblem() const { return m_groupProblem; }
    // The words a refused viewer gets.
    QString refusalText() const;

private:
    QString m_group;
    QString m_groupProblem;
    qint64 m_groupId = -1;
    QByteArray m_groupSid; // Windows: the group's SID, empty when there is none
};
