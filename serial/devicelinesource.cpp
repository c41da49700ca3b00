#include "linesource.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#elif defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <termios.h>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#endif
#endif

namespace {
#if defined(Q_OS_WIN)
// Modem status from GetCommModemStatus, errors from ClearCommError. WaitCommEvent
// belongs to QSerialPort's own overlapped reader here, so the errors are polled; the
// flags ClearCommError returns are turned into counts.
class WinLineSource : public LineSource
{
public:
    explicit WinLineSource(HANDLE handle) : m_handle(handle) {}

    bool readModemLines(ModemLines *lines) override
    {
        DWORD status = 0;
        if (!::GetCommModemStatus(m_handle, &status))
            return false;
        lines->cts = status & MS_CTS_ON;
        lines->dsr = status & MS_DSR_ON;
        lines->cd = status & MS_RLSD_ON;
        lines->ri = status & MS_RING_ON;
        return true;
    }

    bool readCounters(LineCounters *counters) override
    {
        DWORD errors = 0;
        COMSTAT stat {};
        if (!::ClearCommError(m_handle, &errors, &stat))
            return false;
        m_counts.brk += (errors & CE_BREAK) ? 1 : 0;
        m_counts.frame += (errors & CE_FRAME) ? 1 : 0;
        m_counts.overrun += (errors & CE_OVERRUN) ? 1 : 0;
        m_counts.bufOverrun += (errors & CE_RXOVER) ? 1 : 0;
        m_counts.parity += (errors & CE_RXPARITY) ? 1 : 0;
        *counters = m_counts;
        return true;
    }

private:
    HANDLE m_handle;
    LineCounters m_counts;
};
#elif defined(Q_OS_UNIX)
class UnixLineSource : public LineSource
{
public:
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
#if defined(Q_OS_WIN)
    return std::make_unique<WinLineSource>(reinterpret_cast<HANDLE>(handle));
#elif defined(Q_OS_UNIX)
    return std::make_unique<UnixLineSource>(int(handle));
#else
    Q_UNUSED(handle);
    return nullptr;
#endif
}
