#pragma once

#include "notifysocket.h"
#include "peerprocess.h"
#include "ptypair.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

// One program that takes what arrives on a pseudo-terminal into a file, started in a
// folder of its own and measured from outside: tarvel-capture from an INI store,
// picocom --logfile under script, socat copying the pty into a file, or the bare Qt
// floor (with --sync as well: the day file put on the disk once a second, as the
// capture does). The service and the floors say READY=1 on a notify socket of their own.
class Subject
{
public:
    enum class Kind { Service, Picocom, Socat, Floor, SyncFloor };

    // program: the service's or the floor's binary; picocom and socat come from PATH.
    Subject(Kind kind, const std::string &program);
    ~Subject();
    Subject(const Subject &) = delete;
    Subject &operator=(const Subject &) = delete;

    const std::string &name() const { return m_name; }
    // Starts it and waits until it holds the device open (and, for those that can, has
    // said READY=1); false with errorText() when it did not.
    bool start();
    // Ends it its own way (SIGTERM; picocom's quit keys), then by force.
    void stop();
    // From just before fork until READY=1, in ms, then stopped; -1 when it never said so.
    double timeToReady(int timeoutMs); // milliseconds

    // Datagrams it sent to its notify socket so far; 0 for those without one.
    std::int64_t notices() const { return m_notify ? m_notify->datagrams() : 0; }
    pid_t pid() const;
    pid_t helperPid() const; // script under picocom, otherwise -1
    int masterFd() const { return m_pty.masterFd(); }
    // The service's XDG_RUNTIME_DIR, where a window of the session finds its viewers' socket.
    std::string runtimeFolder() const { return m_folder + "/run"; }
    // The file it writes: the newest day file for the service.
    std::string output() const;
    // A CR LF after each chunk, as the capture writes it.
    bool addsBreaks() const { return m_kind == Kind::Service || m_kind == Kind::Floor || m_kind == Kind::SyncFloor; }
    const std::string &errorText() const { return m_error; }

private:
    pid_t spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment);
    pid_t launch(); // the service, the floor or socat
    bool waitHolding(int timeoutMs); // milliseconds
    std::string logPath() const { return m_folder + "/out.log"; }

    Kind m_kind;
    std::string m_program;
    std::string m_name;
    std::string m_folder;
    std::string m_error;
    PtyPair m_pty;
    std::unique_ptr<NotifySocket> m_notify;
    std::unique_ptr<PeerProcess> m_peer;
    pid_t m_pid = -1;
};
