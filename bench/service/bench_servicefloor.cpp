// bench_servicefloor DEVICE FILE [--sync]: the least a Qt program with no window spends on
// the capture service's job, the floor under tarvel-capture's rows. It reads DEVICE on a
// socket notifier, appends each chunk and a CR LF to FILE kept open, runs a 1 s timer
// (the service's clock) and says READY=1 on $NOTIFY_SOCKET once the device is open.
// With --sync the timer also puts what was written since the last tick on the disk
// (fdatasync), as the capture does. No store, log, status socket, health or alarms.
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kClockIntervalMs = 1000;
constexpr std::size_t kReadBytes = 1 << 16;

// As sd_notify() sends it: one datagram to the socket the manager named.
bool notifyReady()
{
    const char *path = std::getenv("NOTIFY_SOCKET");
    if (!path || !*path || std::strlen(path) >= sizeof(sockaddr_un::sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path);
    static const char kReady[] = "READY=1";
    const bool sent = ::sendto(fd, kReady, sizeof kReady - 1, 0, reinterpret_cast<const sockaddr *>(&address),
                               sizeof address) == ssize_t(sizeof kReady - 1);
    ::close(fd);
    return sent;
}

bool writeAll(int fd, const char *bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t n = ::write(fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        count -= std::size_t(n);
    }
    return true;
}
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const bool sync = argc == 4 && std::strcmp(argv[3], "--sync") == 0;
    if (argc != 3 && !sync) {
        std::fprintf(stderr, "usage: bench_servicefloor DEVICE FILE [--sync]\n");
        return 2;
    }
    const int device = ::open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int file = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (device < 0 || file < 0) {
        std::fprintf(stderr, "bench_servicefloor: cannot open %s: %s\n", device < 0 ? argv[1] : argv[2], std::strerror(errno));
        return 1;
    }
    std::vector<char> buffer(kReadBytes + 2);
    bool unsynced = false;
    QSocketNotifier notifier(device, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const ssize_t n = ::read(device, buffer.data(), kReadBytes);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            return;
        if (n <= 0) {
            std::fprintf(stderr, "bench_servicefloor: the device is gone\n");
            QCoreApplication::exit(1);
            return;
        }
        buffer[std::size_t(n)] = '\r';
        buffer[std::size_t(n) + 1] = '\n';
        unsynced = true;
        if (!writeAll(file, buffer.data(), std::size_t(n) + 2)) {
            std::fprintf(stderr, "bench_servicefloor: cannot write %s: %s\n", argv[2], std::strerror(errno));
            QCoreApplication::exit(1);
        }
    });
    QTimer clock;
    clock.setInterval(kClockIntervalMs);
    QObject::connect(&clock, &QTimer::timeout, &app, [&] {
        if (!sync || !unsynced)
            return;
        unsynced = false;
        if (::fdatasync(file) != 0)
            std::fprintf(stderr, "bench_servicefloor: cannot sync %s: %s\n", argv[2], std::strerror(errno));
    });
    clock.start();
    if (!notifyReady())
        std::fprintf(stderr, "bench_servicefloor: no NOTIFY_SOCKET to say READY=1 on\n");
    return app.exec();
}
