#pragma once

#include <QString>

// Who may watch channel 1 through the service: call records are personal data. On Linux the
// peer's credentials as the kernel gives them (SO_PEERCRED, SO_PEERGROUPS): root, the
// service's own user, and the members of one local group. Not on Windows yet: its named pipe
// needs a security descriptor naming the group, so every viewer is refused there for now.
class ViewerAccess
{
public:
    static constexpr const char *kDefaultGroup = "tarvel-viewers";

    // group: the local group whose members may watch; resolved once here.
    explicit ViewerAccess(const QString &group = QString::fromLatin1(kDefaultGroup));

    // The refusal for the peer on this connected socket, or empty when it may watch. who is
    // filled with the peer for the log ("uid 1000, pid 4242").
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
};
