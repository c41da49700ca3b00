#include "ptypair.h"

#include <QDeadlineTimer>
#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return;
    // Raw mode on the slave so the line discipline passes every byte unchanged.
    termios tio {};
    if (::tcgetattr(slave, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave, TCSANOW, &tio);
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    // Not inherited by the programs a test starts: a child holding the master would keep
    // the line up after closeMaster().
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    m_master = master;
    m_slaveKeepAlive = slave;
    m_slavePath = QString::fromLocal8Bit(name);
}

PtyPair::~PtyPair()
{
    closeMaster();
    if (m_slaveKeepAlive >= 0)
        ::close(m_slaveKeepAlive);
}

bool PtyPair::write(const QByteArray &bytes)
{
    qsizetype done = 0;
    QDeadlineTimer deadline(10000); // milliseconds
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (deadline.hasExpired())
            return false;
        // The pty buffer is full: let the program read before writing more.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p { m_master, POLLOUT, 0 };
        ::poll(&p, 1, 5);
    }
    return true;
}

QByteArray PtyPair::read(int atLeast, int timeoutMs)
{
    QByteArray got;
    QDeadlineTimer deadline(timeoutMs);
    while (got.size() < atLeast && !deadline.hasExpired()) {
        char buf[4096];
        const ssize_t n = ::read(m_master, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, n);
            continue;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        pollfd p { m_master, POLLIN, 0 };
        ::poll(&p, 1, 5);
    }
    return got;
}

bool PtyPair::waitUntilUnread(int bytes, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int unread = 0;
        if (::ioctl(m_slaveKeepAlive, FIONREAD, &unread) == 0 && unread >= bytes)
            return true;
        if (deadline.hasExpired())
            return false;
        pollfd p { m_slaveKeepAlive, POLLIN, 0 };
        ::poll(&p, 1, 5);
    }
}

unsigned int PtyPair::speed() const
{
    termios tio {};
    return ::tcgetattr(m_master, &tio) == 0 ? unsigned(::cfgetospeed(&tio)) : 0;
}

unsigned int PtyPair::inputFlags() const
{
    termios tio {};
    return ::tcgetattr(m_master, &tio) == 0 ? unsigned(tio.c_iflag) : 0;
}

void PtyPair::closeMaster()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}
