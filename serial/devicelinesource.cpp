/*
 * Reads modem lines and error counters from an open Unix tty through ioctl calls. Counters are
 * read on Linux only; other Unix systems leave LineMonitor with the modem lines. Where there is no
 * Unix tty the factory function returns null, and LineMonitor::start() then does not poll.
 */
#include "linesource.h"

#if defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <termios.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif
#endif

namespace {
#if defined(Q_OS_UNIX)
class UnixLineSource : public LineSource
{
public:
    // The descriptor is borrowed: it is not closed here and must stay open as long as this source
    // is read.
    explicit UnixLineSource(int fd) : m_fd(fd) {}

    bool readModemLines(ModemLines *lines) override
    {
        int bits = 0;
        // A pseudo-terminal answers EINVAL or ENOTTY: it has no modem lines.
        if (::ioctl(m_fd, TIOCMGET, &bits) != 0)
            return false;
        lines->cts = bits & TIOCM_CTS;
        lines->dsr = bits & TIOCM_DSR;
        lines->cd = bits & TIOCM_CD;
        lines->ri = bits & TIOCM_RI;
        return true;
    }

    bool readCounters(LineCounters *counters) override
    {
#ifdef Q_OS_LINUX
        serial_icounter_struct c {};
        if (::ioctl(m_fd, TIOCGICOUNT, &c) != 0)
            return false;
        counters->brk = quint32(c.brk);
        counters->frame = quint32(c.frame);
        counters->overrun = quint32(c.overrun);
        counters->bufOverrun = quint32(c.buf_overrun);
        counters->parity = quint32(c.parity);
        return true;
#else
        Q_UNUSED(counters);
        return false;
#endif
    }

private:
    int m_fd;
};
#endif
}

std::unique_ptr<LineSource> createDeviceLineSource(qintptr handle)
{
#if defined(Q_OS_UNIX)
    return std::make_unique<UnixLineSource>(int(handle));
#else
    Q_UNUSED(handle);
    return nullptr;
#endif
}
