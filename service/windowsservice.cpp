#include "windowsservice.h"

#include <chrono>

namespace {
constexpr auto kConnectWait = std::chrono::seconds(20); // the manager allows 30 s
constexpr auto kDispatcherEndWait = std::chrono::seconds(5);
constexpr DWORD kStartWaitHintMs = 10000;
// A stop writes what the port still holds, rescues held chunks and closes the port.
constexpr DWORD kStopWaitHintMs = 10000;
constexpr int kAbandoned = 1; // the process ends without having said how

// The manager calls the service's main function without a context: the one instance.
WindowsService *g_instance = nullptr;

QString windowsError(DWORD code)
{
    return qt_error_string(int(code));
}
}

WindowsService::WindowsService(const QString &name, QObject *parent)
    : QObject(parent)
    , m_name(name.toStdWString())
{
    m_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
}

WindowsService::~WindowsService()
{
    stopped(kAbandoned);
    std::unique_lock lock(m_mutex);
    const bool ended = m_changed.wait_for(lock, kDispatcherEndWait, [this] { return m_dispatcherEnded; });
    lock.unlock();
    if (!m_dispatcher.joinable())
        return;
    // A dispatcher that never got through is left to end with the process.
    if (ended)
        m_dispatcher.join();
    else
        m_dispatcher.detach();
}

bool WindowsService::connectToManager()
{
    g_instance = this;
    m_dispatcher = std::thread([this] { runDispatcher(); });
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, kConnectWait, [this] { return m_phase != Phase::Connecting; })) {
        m_phase = Phase::Failed;
        m_errorString = QStringLiteral("The service control manager did not take the service in time");
    }
    return m_phase == Phase::Connected;
}

void WindowsService::runDispatcher()
{
    SERVICE_TABLE_ENTRYW table[] = { { m_name.data(), &WindowsService::serviceMain }, { nullptr, nullptr } };
    // Returns once the service has said it stopped, or at once when nobody started it as one.
    const BOOL dispatched = StartServiceCtrlDispatcherW(table);
    const DWORD error = GetLastError();
    std::lock_guard lock(m_mutex);
    if (!dispatched && m_phase == Phase::Connecting) {
        m_phase = Phase::Failed;
        m_errorString = error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT
                            ? QStringLiteral("--service is for the service control manager, which did not start this process")
                            : QStringLiteral("Cannot reach the service control manager: ") + windowsError(error);
    }
    m_dispatcherEnded = true;
    m_changed.notify_all();
}

void WINAPI WindowsService::serviceMain(DWORD, LPWSTR *)
{
    WindowsService *self = g_instance;
    self->registerHandler();
    // Held until the service has stopped, as the manager's own examples do.
    std::unique_lock lock(self->m_mutex);
    self->m_changed.wait(lock, [self] { return self->m_phase != Phase::Connected; });
}

void WindowsService::registerHandler()
{
    SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerExW(m_name.c_str(), &WindowsService::control, this);
    const DWORD error = GetLastError();
    std::lock_guard lock(m_mutex);
    if (m_phase != Phase::Connecting)
        return; // too late: connectToManager() gave up
    if (!handle) {
        m_phase = Phase::Failed;
        m_errorString = QStringLiteral("Cannot take the service's controls: ") + windowsError(error);
    } else {
        m_handle = handle;
        m_phase = Phase::Connected;
        report(SERVICE_START_PENDING);
    }
    m_changed.notify_all();
}

DWORD WINAPI WindowsService::control(DWORD code, DWORD, LPVOID, LPVOID context)
{
    auto *self = static_cast<WindowsService *>(context);
    switch (code) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN: {
        std::lock_guard lock(self->m_mutex);
        // Under the lock: the object is not gone before the call is queued.
        if (self->m_phase == Phase::Connected) {
            self->report(SERVICE_STOP_PENDING);
            QMetaObject::invokeMethod(self, [self] { Q_EMIT self->stopRequested(); }, Qt::QueuedConnection);
        }
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

bool WindowsService::running()
{
    std::lock_guard lock(m_mutex);
    return m_phase != Phase::Connected || m_status.dwCurrentState != SERVICE_START_PENDING || report(SERVICE_RUNNING);
}

void WindowsService::stopped(int exitCode)
{
    std::lock_guard lock(m_mutex);
    if (m_phase != Phase::Connected)
        return;
    m_phase = Phase::Ended;
    if (exitCode == 0)
        report(SERVICE_STOPPED);
    else
        report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, DWORD(exitCode));
    m_changed.notify_all();
}

bool WindowsService::report(DWORD state, DWORD exitCode, DWORD serviceExitCode)
{
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    m_status.dwCurrentState = state;
    m_status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN : 0;
    m_status.dwWin32ExitCode = exitCode;
    m_status.dwServiceSpecificExitCode = serviceExitCode;
    m_status.dwCheckPoint = pending ? m_status.dwCheckPoint + 1 : 0;
    m_status.dwWaitHint = state == SERVICE_START_PENDING ? kStartWaitHintMs : state == SERVICE_STOP_PENDING ? kStopWaitHintMs : 0;
    if (SetServiceStatus(m_handle, &m_status))
        return true;
    m_errorString = QStringLiteral("Cannot tell the service control manager the service's state: ") + windowsError(GetLastError());
    return false;
}
