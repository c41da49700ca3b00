#include "vieweraccess.h"

#ifdef Q_OS_LINUX
#include <grp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <vector>
#endif

namespace {
#ifdef Q_OS_LINUX
constexpr int kMostGroups = 1024; // a peer in more groups is checked on the first ones
constexpr size_t kGroupBufferBytes = 64 * 1024;

qint64 groupIdOf(const QString &name)
{
    group entry {};
    group *found = nullptr;
    std::vector<char> buffer(kGroupBufferBytes);
    if (getgrnam_r(name.toLocal8Bit().constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return -1;
    return qint64(found->gr_gid);
}
#endif
}

ViewerAccess::ViewerAccess(const QString &group)
    : m_group(group)
{
#ifdef Q_OS_LINUX
    m_groupId = groupIdOf(group);
    if (m_groupId < 0)
        m_groupProblem = QStringLiteral("The group %1 does not exist: only root and the service's own user may watch").arg(group);
#else
    m_groupProblem = QStringLiteral("Viewers are not served on this system yet");
#endif
}

QString ViewerAccess::refusalText() const
{
    return QStringLiteral("Only the members of the group %1 may watch the capture service, as call records are personal "
                          "data. An administrator adds you with: adduser YOUR-NAME %1 (then log in again).")
        .arg(m_group);
}

QString ViewerAccess::refusal(qintptr socketDescriptor, QString *who) const
{
#ifdef Q_OS_LINUX
    ucred peer {};
    socklen_t length = sizeof peer;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        *who = QStringLiteral("an unknown peer");
        return refusalText();
    }
    *who = QStringLiteral("uid %1, pid %2").arg(peer.uid).arg(peer.pid);
    if (peer.uid == 0 || peer.uid == geteuid())
        return {};
    if (m_groupId < 0)
        return refusalText();
    if (peer.gid == gid_t(m_groupId))
        return {};
    // The groups the peer's process holds, not what the group file says now: as for any group,
    // a member added since logs in again.
    std::array<gid_t, kMostGroups> groups {};
    socklen_t size = sizeof groups;
    if (getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERGROUPS, groups.data(), &size) != 0)
        return refusalText();
    for (size_t i = 0; i < size / sizeof(gid_t); ++i) {
        if (groups[i] == gid_t(m_groupId))
            return {};
    }
    return refusalText();
#else
    Q_UNUSED(socketDescriptor);
    *who = QStringLiteral("a peer");
    return m_groupProblem;
#endif
}
