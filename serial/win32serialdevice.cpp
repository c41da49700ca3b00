#include "win32serialdevice.h"

#include "commstate.h"
#include "linemonitor.h"
#include "settingsstring.h"

#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace {
// A read returns as soon as bytes are there; with none it gives up after this, so
// that the thread can send, read the lines and notice a close. Wine returns only
// at this timeout, with everything that came meanwhile.
constexpr DWORD kReadTimeout = 100;  // milliseconds
constexpr DWORD kWriteTimeout = 100; // milliseconds, plus kWritePerByte for each byte
constexpr DWORD kWritePerByte = 2;   // milliseconds
constexpr DWORD kReadChunk = 4096;   // bytes
constexpr qsizetype kWriteChunk = 4096; // bytes
// Reads that come back empty without waiting, one after another, before the device
// counts as gone: a handle that does that would spin a core.
constexpr int kEmptyReadsWithoutWait = 50;
// A last read before a close waits at most this long for the thread's next read.
constexpr auto kPullWait = std::chrono::milliseconds(500);

QString errorText(DWORD code)
{
    return qt_error_string(int(code));
}

bool applyState(HANDLE handle, const CommState &s, QString *why)
{
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(handle, &dcb)) {
        *why = QStringLiteral("cannot read the device control block: ") + errorText(::GetLastError());
        return false;
    }
    dcb.BaudRate = s.baudRate;
    dcb.ByteSize = s.byteSize;
    dcb.Parity = s.parity;
    dcb.StopBits = s.stopBits;
    dcb.fBinary = TRUE;
    dcb.fParity = s.checkParity;
    dcb.fOutxCtsFlow = s.ctsFlow;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = s.xonXoffOut;
    dcb.fInX = s.xonXoffIn;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE; // NUL bytes are data
    dcb.fRtsControl = s.rts;
    dcb.fAbortOnError = FALSE;
    dcb.XonChar = s.xonChar;
    dcb.XoffChar = s.xoffChar;
    if (!::SetCommState(handle, &dcb)) {
        *why = errorText(::GetLastError());
        return false;
    }
    return true;
}
}

// What the device's thread and the device share. The handle belongs to the thread
// between open and close; the buffers and counts are behind the mutex.
struct Win32SerialDevice::Shared
{
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::atomic<bool> stop { false };
    bool haveModemLines = false; // set before the thread starts
    std::atomic<quint32> modemStatus { 0 };

    std::mutex mutex;
    QByteArray incoming;
    QByteArray outgoing;
    bool arrivalPosted = false;
    quint64 readsDone = 0; // reads the thread has finished, what they brought in incoming
    std::condition_variable readDone;
    LineCounters counts;
    DWORD failure = ERROR_SUCCESS; // what ended the thread
};

namespace {
// The lines and error counts the thread last read, for the line monitor.
class Win32LineSource : public LineSource
{
public:
    explicit Win32LineSource(std::shared_ptr<Win32SerialDevice::Shared> shared) : m_shared(std::move(shared)) {}

    bool readModemLines(ModemLines *lines) override
    {
        // A pseudo-terminal under Wine answers "not supported": no modem lines.
        if (!m_shared->haveModemLines)
            return false;
        *lines = CommBits::modemLines(m_shared->modemStatus.load());
        return true;
    }

    bool readCounters(LineCounters *counters) override
    {
        const std::lock_guard lock(m_shared->mutex);
        *counters = m_shared->counts;
        return true;
    }

private:
    std::shared_ptr<Win32SerialDevice::Shared> m_shared;
};
}

Win32SerialDevice::Win32SerialDevice(const QString &name, LineSourceFactory lineSources, QObject *parent)
    : PortDevice(parent)
    , m_name(name)
    , m_lineSources(std::move(lineSources))
    , m_monitor(std::make_unique<LineMonitor>())
{
    connect(m_monitor.get(), &LineMonitor::lineEvent, this, &PortDevice::lineEvent);
}

Win32SerialDevice::~Win32SerialDevice()
{
    close();
}

QString Win32SerialDevice::systemPath(const QString &name)
{
    const QString prefix = QStringLiteral("\\\\.\\");
    return name.startsWith(prefix) ? name : prefix + name;
}

PortDevice::Opening Win32SerialDevice::open(const LineSettings &line, int handshaking, QString *why)
{
    close();
    CommState state;
    QString reason;
    const auto fail = [&](const QString &text) {
        *why = QStringLiteral("Cannot open %1: %2").arg(m_name, text);
        return Opening::Failed;
    };
    const HANDLE handle = ::CreateFileW(reinterpret_cast<LPCWSTR>(systemPath(m_name).utf16()),
                                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return fail(errorText(::GetLastError()));
    // Checked once the device is known to be there, so that a missing one says so first.
    if (!CommState::fromLine(line, handshaking, &state, &reason) || !applyState(handle, state, &reason)) {
        ::CloseHandle(handle);
        return fail(reason);
    }
    COMMTIMEOUTS timeouts {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = kReadTimeout;
    timeouts.WriteTotalTimeoutMultiplier = kWritePerByte;
    timeouts.WriteTotalTimeoutConstant = kWriteTimeout;
    if (!::SetCommTimeouts(handle, &timeouts)) {
        const DWORD code = ::GetLastError();
        ::CloseHandle(handle);
        return fail(QStringLiteral("cannot set the read timeouts: ") + errorText(code));
    }
    DWORD errors = 0;
    ::ClearCommError(handle, &errors, nullptr); // what the line did before it was ours

    auto shared = std::make_shared<Shared>();
    shared->handle = handle;
    DWORD status = 0;
    shared->haveModemLines = ::GetCommModemStatus(handle, &status);
    shared->modemStatus = status;
    m_shared = shared;
    m_buffer.clear();
    const quint64 session = ++m_session;

    m_thread = std::thread([this, shared, session] {
        char bytes[kReadChunk];
        int emptyWithoutWait = 0;
        const auto failed = [&](DWORD code) {
            {
                const std::lock_guard lock(shared->mutex);
                shared->failure = code;
            }
            shared->readDone.notify_all();
            QMetaObject::invokeMethod(this, [this, session] { onFailed(session); }, Qt::QueuedConnection);
        };
        while (!shared->stop) {
            DWORD got = 0;
            const ULONGLONG started = ::GetTickCount64();
            if (!::ReadFile(shared->handle, bytes, kReadChunk, &got, nullptr))
                return failed(::GetLastError());
            {
                const std::lock_guard lock(shared->mutex);
                ++shared->readsDone;
                if (got > 0) {
                    shared->incoming.append(bytes, got);
                    if (!std::exchange(shared->arrivalPosted, true))
                        QMetaObject::invokeMethod(this, [this, session] { onArrived(session); }, Qt::QueuedConnection);
                }
            }
            shared->readDone.notify_all();
            if (got > 0) {
                emptyWithoutWait = 0;
            } else if (::GetTickCount64() - started < kReadTimeout / 2) {
                if (++emptyWithoutWait >= kEmptyReadsWithoutWait)
                    return failed(ERROR_DEVICE_NOT_CONNECTED);
            } else {
                emptyWithoutWait = 0;
            }
            // A pulled adapter, or under Wine a pseudo-terminal whose far end closed,
            // shows here: the read itself may just time out empty.
            DWORD errorFlags = 0;
            if (!::ClearCommError(shared->handle, &errorFlags, nullptr))
                return failed(::GetLastError());
            if (errorFlags != 0) {
                const std::lock_guard lock(shared->mutex);
                shared->counts = CommBits::counted(shared->counts, quint32(errorFlags));
            }
            if (shared->haveModemLines) {
                DWORD status = 0;
                if (::GetCommModemStatus(shared->handle, &status))
                    shared->modemStatus = quint32(status);
            }
            QByteArray sending;
            {
                const std::lock_guard lock(shared->mutex);
                sending = shared->outgoing.left(kWriteChunk);
            }
            if (sending.isEmpty())
                continue;
            DWORD sent = 0;
            // Times out when handshaking holds the line; what was not taken is tried again.
            if (!::WriteFile(shared->handle, sending.constData(), DWORD(sending.size()), &sent, nullptr))
                return failed(::GetLastError());
            if (sent > 0) {
                {
                    const std::lock_guard lock(shared->mutex);
                    shared->outgoing.remove(0, qsizetype(sent));
                }
                QMetaObject::invokeMethod(this, [this, session] { onWritten(session); }, Qt::QueuedConnection);
            }
        }
    });
    m_monitor->start(m_lineSources ? m_lineSources(reinterpret_cast<qintptr>(handle))
                                   : std::make_unique<Win32LineSource>(shared));
    return Opening::Done;
}

void Win32SerialDevice::close()
{
    m_monitor->stop();
    if (!m_shared)
        return;
    m_shared->stop = true;
    // The thread's read ends within its timeout.
    if (m_thread.joinable())
        m_thread.join();
    ::CloseHandle(m_shared->handle);
    m_shared.reset();
    m_buffer.clear();
    ++m_session;
}

bool Win32SerialDevice::isOpen() const
{
    return m_shared != nullptr;
}

bool Win32SerialDevice::applyLine(const LineSettings &line, int handshaking, QString *why)
{
    CommState state;
    if (!CommState::fromLine(line, handshaking, &state, why))
        return !isOpen(); // a closed device only records it: open() says why
    if (!isOpen())
        return true;
    // The thread's calls and this one take turns on the handle.
    return applyState(m_shared->handle, state, why);
}

void Win32SerialDevice::takeIncoming() const
{
    if (!m_shared)
        return;
    const std::lock_guard lock(m_shared->mutex);
    if (m_buffer.isEmpty())
        m_buffer = std::move(m_shared->incoming);
    else
        m_buffer += m_shared->incoming;
    m_shared->incoming.clear();
}

qint64 Win32SerialDevice::bytesAvailable() const
{
    takeIncoming();
    return m_buffer.size();
}

QByteArray Win32SerialDevice::peek(qint64 maxBytes)
{
    takeIncoming();
    return m_buffer.left(maxBytes);
}

QByteArray Win32SerialDevice::readAll()
{
    takeIncoming();
    QByteArray bytes = std::move(m_buffer);
    m_buffer.clear();
    return bytes;
}

void Win32SerialDevice::pullWaiting()
{
    if (m_shared) {
        // The thread owns the handle, and what the system holds comes with its next read:
        // the one under way may have begun before the bytes came, so the one after it.
        std::unique_lock lock(m_shared->mutex);
        const quint64 after = m_shared->readsDone + 2;
        m_shared->readDone.wait_for(lock, kPullWait, [this, after] {
            return m_shared->readsDone >= after || m_shared->failure != ERROR_SUCCESS;
        });
    }
    takeIncoming();
}

bool Win32SerialDevice::write(const QByteArray &bytes, QString *why)
{
    if (!m_shared) {
        *why = QStringLiteral("the port is not open");
        return false;
    }
    const std::lock_guard lock(m_shared->mutex);
    m_shared->outgoing += bytes;
    return true;
}

qint64 Win32SerialDevice::bytesToWrite() const
{
    if (!m_shared)
        return 0;
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->outgoing.size();
}

void Win32SerialDevice::onArrived(quint64 session)
{
    if (session != m_session || !m_shared)
        return;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->arrivalPosted = false;
    }
    takeIncoming();
    // A read since the post may have taken it all already.
    if (!m_buffer.isEmpty())
        Q_EMIT readyRead();
}

void Win32SerialDevice::onWritten(quint64 session)
{
    if (session == m_session && m_shared)
        Q_EMIT bytesWritten();
}

void Win32SerialDevice::onFailed(quint64 session)
{
    if (session != m_session || !m_shared)
        return;
    // What the thread read before the end is kept for the last read.
    takeIncoming();
    Q_EMIT gone();
}
