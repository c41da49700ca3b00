#include "sessionbusprobe.h"

#include <QDeadlineTimer>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
constexpr const char *kAddressVariable = "DBUS_SESSION_BUS_ADDRESS";
// Where the real address goes while the session bus is set aside.
constexpr const char *kSetAsideVariable = "TARVEL_SESSION_BUS_SET_ASIDE";
// An address of no transport: libdbus refuses it at once.
constexpr const char *kNoBus = "disabled:";
constexpr qsizetype kHeaderBytes = 16; // the fixed part of any message

class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd = -1;
};

// The socket the first unix: entry of a bus address names: a path, or an abstract name after a zero byte.
QByteArray socketName(const QByteArray &address)
{
    for (const QByteArray &entry : address.split(';')) {
        if (!entry.startsWith("unix:"))
            continue;
        for (const QByteArray &pair : entry.mid(5).split(',')) {
            if (pair.startsWith("path="))
                return QByteArray::fromPercentEncoding(pair.mid(5));
            if (pair.startsWith("abstract="))
                return '\0' + QByteArray::fromPercentEncoding(pair.mid(9));
        }
    }
    return {};
}

// Waits for the socket to be ready for events, at most until the deadline.
bool waitFor(int fd, short events, const QDeadlineTimer &deadline)
{
    for (;;) {
        pollfd p { fd, events, 0 };
        const int n = ::poll(&p, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (n < 0 && errno == EINTR)
            continue;
        return n > 0 && (p.revents & events) && !(p.revents & POLLNVAL);
    }
}

bool sendAll(int fd, const QByteArray &bytes, const QDeadlineTimer &deadline)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        const ssize_t n = ::send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

// Reads until done(what came) says enough, the peer hangs up or the deadline passes.
template<typename Done>
bool receiveUntil(int fd, QByteArray &in, Done done, const QDeadlineTimer &deadline)
{
    char buffer[512];
    while (!done(in)) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        in.append(buffer, n);
    }
    return true;
}

void align(QByteArray &out, int to)
{
    while (out.size() % to)
        out.append('\0');
}

void appendUint32(QByteArray &out, quint32 value)
{
    out.append(reinterpret_cast<const char *>(&value), sizeof value); // in the machine's order, as 'l' or 'B' says
}

void appendField(QByteArray &out, char code, char type, const QByteArray &value)
{
    align(out, 8);
    out.append(code);
    out.append('\1');
    out.append(type);
    out.append('\0');
    align(out, 4);
    appendUint32(out, quint32(value.size()));
    out.append(value);
    out.append('\0');
}

// The bus's Hello call, the first message every client sends.
QByteArray helloMessage()
{
    QByteArray fields;
    // Aligned as in the whole message, where the fields start at 16.
    fields.fill('\0', kHeaderBytes);
    appendField(fields, 1, 'o', "/org/freedesktop/DBus");
    appendField(fields, 6, 's', "org.freedesktop.DBus");
    appendField(fields, 2, 's', "org.freedesktop.DBus");
    appendField(fields, 3, 's', "Hello");
    const QByteArray fieldBytes = fields.mid(kHeaderBytes);
    QByteArray out;
    out.append(QSysInfo::ByteOrder == QSysInfo::LittleEndian ? 'l' : 'B');
    out.append('\1'); // a method call
    out.append('\0');
    out.append('\1'); // protocol version
    appendUint32(out, 0); // no body
    appendUint32(out, 1); // serial
    appendUint32(out, quint32(fieldBytes.size()));
    out.append(fieldBytes);
    align(out, 8);
    return out;
}

QString seconds(int milliseconds)
{
    return QString::number(milliseconds / 1000.0, 'g', 3) + QStringLiteral(" s");
}
}

namespace SessionBusProbe {
Result probe(const QByteArray &address, int timeoutMs)
{
    const QByteArray name = socketName(address);
    if (name.isEmpty())
        return { .answered = false, .probed = false, .why = {} };
    const QString bus = QString::fromLocal8Bit(address);
    const auto fail = [&](const QString &what) {
        return Result { .answered = false, .probed = true, .why = QStringLiteral("the session bus %1 %2").arg(bus, what) };
    };
    sockaddr_un to {};
    to.sun_family = AF_UNIX;
    if (size_t(name.size()) >= sizeof to.sun_path)
        return fail(QStringLiteral("names a socket path too long"));
    std::memcpy(to.sun_path, name.constData(), size_t(name.size()));
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + name.size() + (name.startsWith('\0') ? 0 : 1));

    const QDeadlineTimer deadline(timeoutMs);
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return fail(QStringLiteral("could not be reached: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&to), length) != 0) {
        if (errno != EINPROGRESS && errno != EAGAIN)
            return fail(QStringLiteral("could not be reached: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        int error = 0;
        socklen_t size = sizeof error;
        if (!waitFor(fd.get(), POLLOUT, deadline) || ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0
            || error != 0)
            return fail(QStringLiteral("took no connection within %1").arg(seconds(timeoutMs)));
    }
    const QByteArray uid = QByteArray::number(::getuid()).toHex();
    QByteArray in;
    const bool authenticated = sendAll(fd.get(), QByteArray(1, '\0') + "AUTH EXTERNAL " + uid + "\r\n", deadline)
        && receiveUntil(fd.get(), in, [](const QByteArray &got) { return got.contains("\r\n"); }, deadline);
    if (!authenticated)
        return fail(QStringLiteral("did not answer within %1").arg(seconds(timeoutMs)));
    if (!in.startsWith("OK "))
        return fail(QStringLiteral("refused this user: %1").arg(QString::fromLatin1(in.left(in.indexOf('\r')))));
    in.clear();
    const bool greeted = sendAll(fd.get(), "BEGIN\r\n" + helloMessage(), deadline)
        && receiveUntil(fd.get(), in, [](const QByteArray &got) { return got.size() >= kHeaderBytes; }, deadline);
    if (!greeted)
        return fail(QStringLiteral("did not answer within %1").arg(seconds(timeoutMs)));
    return { .answered = true, .probed = true, .why = {} };
}

QByteArray sessionAddress()
{
    if (qEnvironmentVariableIsSet(kSetAsideVariable))
        return qgetenv(kSetAsideVariable);
    return qgetenv(kAddressVariable);
}

QString setAsideIfMute(int timeoutMs)
{
    const QByteArray address = qgetenv(kAddressVariable);
    if (address.isEmpty() || qEnvironmentVariableIsSet(kSetAsideVariable))
        return {};
    const Result result = probe(address, timeoutMs);
    if (!result.probed || result.answered)
        return {};
    qputenv(kSetAsideVariable, address);
    qputenv(kAddressVariable, kNoBus);
    return result.why + QStringLiteral(": given up for this run (no desktop notifications, no screen reader)");
}

QString setAsideNote()
{
    if (!qEnvironmentVariableIsSet(kSetAsideVariable))
        return {};
    return QStringLiteral("the session bus %1 did not answer at start: given up for this run")
        .arg(QString::fromLocal8Bit(qgetenv(kSetAsideVariable)));
}

QProcessEnvironment childEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!environment.contains(QLatin1String(kSetAsideVariable)))
        return environment;
    environment.insert(QLatin1String(kAddressVariable), environment.value(QLatin1String(kSetAsideVariable)));
    environment.remove(QLatin1String(kSetAsideVariable));
    return environment;
}
}
