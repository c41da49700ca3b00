#include "ttydevice.h"

#ifdef Q_OS_UNIX
#include <QFile>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#ifdef Q_OS_LINUX
#include <sys/sysmacros.h>
#endif
#endif

namespace TtyDevice {
bool isPseudoTerminal(const QString &path)
{
#ifdef Q_OS_LINUX
    // Unix98 pty slaves are character devices with majors 136 to 143 (/dev/pts/N).
    // stat follows links, so a by-id style link to a pty is recognised too.
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int m = major(st.st_rdev);
    return m >= 136 && m <= 143;
#else
    Q_UNUSED(path);
    return false;
#endif
}

bool hasHungUp(qintptr handle)
{
#ifdef Q_OS_UNIX
    if (handle < 0)
        return true;
    pollfd p { int(handle), POLLIN, 0 };
    if (::poll(&p, 1, 0) < 0)
        return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
#else
    Q_UNUSED(handle);
    return false;
#endif
}

bool addSoftwareFlow(qintptr handle)
{
#ifdef Q_OS_UNIX
    termios tio {};
    if (::tcgetattr(int(handle), &tio) != 0)
        return false;
    tio.c_iflag |= IXON | IXOFF;
    return ::tcsetattr(int(handle), TCSANOW, &tio) == 0;
#else
    Q_UNUSED(handle);
    return false;
#endif
}
}
