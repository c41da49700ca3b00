#include "vieweraccess.h"

#ifdef Q_OS_LINUX
#include <grp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <vector>
#endif

#ifdef Q_OS_WIN
#include <windows.h>

#include <sddl.h>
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

#ifdef Q_OS_WIN
constexpr DWORD kNameChars = 256;

QByteArray sidOfGroup(const QString &name)
{
    QByteArray sid(SECURITY_MAX_SID_SIZE, '\0');
    DWORD sidBytes = DWORD(sid.size());
    wchar_t domain[kNameChars];
    DWORD domainChars = kNameChars;
    SID_NAME_USE use {};
    if (!LookupAccountNameW(nullptr, reinterpret_cast<const wchar_t *>(name.utf16()), sid.data(), &sidBytes, domain,
                            &domainChars, &use)
        || (use != SidTypeAlias && use != SidTypeGroup && use != SidTypeWellKnownGroup))
        return {};
    sid.truncate(int(sidBytes));
    return sid;
}

QByteArray wellKnownSid(WELL_KNOWN_SID_TYPE type)
{
    QByteArray sid(SECURITY_MAX_SID_SIZE, '\0');
    DWORD sidBytes = DWORD(sid.size());
    if (!CreateWellKnownSid(type, nullptr, sid.data(), &sidBytes))
        return {};
    sid.truncate(int(sidBytes));
    return sid;
}

// The user this process runs as: the service's own one (SYSTEM), or the desk's in a console run.
QByteArray ownUserSid()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    QByteArray buffer(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE, '\0');
    DWORD bytes = 0;
    const bool ok = GetTokenInformation(token, TokenUser, buffer.data(), DWORD(buffer.size()), &bytes);
    CloseHandle(token);
    if (!ok)
        return {};
    PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    return QByteArray(static_cast<const char *>(sid), int(GetLengthSid(sid)));
}

// An enabled SID of the token's, deny-only ones not counting (an administrator's filtered
// token under UAC holds the Administrators so).
bool holds(HANDLE token, const QByteArray &sid)
{
    BOOL member = FALSE;
    return !sid.isEmpty() && CheckTokenMembership(token, const_cast<char *>(sid.constData()), &member) && member;
}

QString userOf(HANDLE token)
{
    QByteArray buffer(sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE, '\0');
    DWORD bytes = 0;
    if (!GetTokenInformation(token, TokenUser, buffer.data(), DWORD(buffer.size()), &bytes))
        return QStringLiteral("an unknown user");
    PSID sid = reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid;
    wchar_t name[kNameChars];
    wchar_t domain[kNameChars];
    DWORD nameChars = kNameChars;
    DWORD domainChars = kNameChars;
    SID_NAME_USE use {};
    if (LookupAccountSidW(nullptr, sid, name, &nameChars, domain, &domainChars, &use))
        return QString::fromWCharArray(domain) + QLatin1Char('\\') + QString::fromWCharArray(name);
    wchar_t *text = nullptr;
    if (!ConvertSidToStringSidW(sid, &text))
        return QStringLiteral("an unknown user");
    const QString out = QString::fromWCharArray(text);
    LocalFree(text);
    return out;
}

// The token the client opened the pipe with, as an identification token; null if the pipe
// does not give it.
HANDLE clientToken(HANDLE pipe, QString *why)
{
    if (!ImpersonateNamedPipeClient(pipe)) {
        *why = QStringLiteral("cannot impersonate it: error %1").arg(GetLastError());
        return nullptr;
    }
    HANDLE token = nullptr;
    const bool opened = OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
    const DWORD openError = GetLastError();
    // Back to the service's own identity before anything else runs on this thread.
    if (!RevertToSelf())
        qFatal("tarvel-capture: cannot return to its own identity after looking at a viewer (error %lu)", GetLastError());
    if (!opened) {
        *why = QStringLiteral("cannot read its token: error %1").arg(openError);
        return nullptr;
    }
    return token;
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
#elif defined(Q_OS_WIN)
    m_groupSid = sidOfGroup(group);
    if (m_groupSid.isEmpty())
        m_groupProblem = QStringLiteral("The group %1 does not exist: only SYSTEM, the Administrators and the service's own "
                                        "user may watch")
                             .arg(group);
#else
    m_groupProblem = QStringLiteral("Viewers are not served on this system yet");
#endif
}

QString ViewerAccess::refusalText() const
{
#ifdef Q_OS_WIN
    const QString how = QStringLiteral("net localgroup %1 YOUR-NAME /add (then sign out and in again)");
#else
    const QString how = QStringLiteral("adduser YOUR-NAME %1 (then log in again)");
#endif
    return QStringLiteral("Only the members of the group %1 may watch the capture service, as call records are personal "
                          "data. An administrator adds you with: %2.")
        .arg(m_group, how.arg(m_group));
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
#elif defined(Q_OS_WIN)
    const auto pipe = reinterpret_cast<HANDLE>(socketDescriptor);
    ULONG pid = 0;
    const QString process = GetNamedPipeClientProcessId(pipe, &pid) ? QStringLiteral("pid %1").arg(pid)
                                                                     : QStringLiteral("an unknown process");
    QString why;
    HANDLE token = clientToken(pipe, &why);
    if (!token) {
        *who = process + QStringLiteral(", ") + why;
        return refusalText();
    }
    *who = userOf(token) + QStringLiteral(", ") + process;
    QString refused;
    // Through the server service of another computer: its token holds NETWORK. The pipe itself
    // takes remote clients (Qt does not create it with PIPE_REJECT_REMOTE_CLIENTS).
    if (holds(token, wellKnownSid(WinNetworkSid)))
        refused = QStringLiteral("The capture service serves viewers on its own computer only");
    else if (!holds(token, wellKnownSid(WinLocalSystemSid)) && !holds(token, wellKnownSid(WinBuiltinAdministratorsSid))
             && !holds(token, ownUserSid()) && !holds(token, m_groupSid))
        refused = refusalText();
    CloseHandle(token);
    return refused;
#else
    Q_UNUSED(socketDescriptor);
    *who = QStringLiteral("a peer");
    return m_groupProblem;
#endif
}
