#pragma once

#include <QObject>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include <windows.h>

// tarvel-capture as a Windows service: the service control manager's dispatcher runs on a
// thread of its own, the Qt event loop stays on the main thread. Stop, shutdown and
// pre-shutdown are reported as stop pending and reach the event loop as stopRequested();
// the caller says running() once the capture does its job and stopped() when it has
// ended. One instance per process.
class WindowsService : public QObject
{
    Q_OBJECT

public:
    explicit WindowsService(const QString &name, QObject *parent = nullptr);
    // Says stopped with a failure when stopped() was not called: the manager's failure
    // actions then restart the service.
    ~WindowsService() override;

    // Starts the dispatcher and waits, at most a few seconds, until the manager has taken
    // the service; false with errorString() when this process was not started by it.
    bool connectToManager();
    QString errorString() const
    {
        std::lock_guard lock(m_mutex);
        return m_errorString;
    }

    // False with errorString() when the manager did not take the state.
    bool running();
    // exitCode 0 is a clean stop; anything else is a failure the manager records.
    void stopped(int exitCode);

Q_SIGNALS:
    // Stop, shutdown or pre-shutdown arrived; queued to this object's thread.
    void stopRequested();

private:
    enum class Phase { Connecting, Connected, Failed, Ended };

    static void WINAPI serviceMain(DWORD argc, LPWSTR *argv);
    static DWORD WINAPI control(DWORD code, DWORD eventType, LPVOID eventData, LPVOID context);
    void runDispatcher();
    void registerHandler();
    // Sets the state the manager sees; the mutex is held.
    bool report(DWORD state, DWORD exitCode = NO_ERROR, DWORD serviceExitCode = 0);

    std::wstring m_name;
    std::thread m_dispatcher;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Phase m_phase = Phase::Connecting;
    bool m_dispatcherEnded = false;
    SERVICE_STATUS_HANDLE m_handle = nullptr;
    SERVICE_STATUS m_status {};
    QString m_errorString;
};
