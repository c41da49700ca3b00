#include "tcplistendevice.h"

#include "tcpconnection.h"
#include "ttydevice.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <poll.h>
#include <sys/socket.h>
#elif defined(Q_OS_WIN)
#include <winsock2.h>
#endif

namespace {
constexpr int kListenBacklog = 1024; // connections waiting to be taken

// True when the peer has sent its FIN, though Qt may not have seen it yet: a phone
// system that sends one record, hangs up and calls straight back must not find the
// line taken. Asked after its bytes have been read in.
bool finishedSending(qintptr descriptor)
{
    if (descriptor < 0)
        return true;
#ifdef Q_OS_LINUX
    pollfd p { int(descriptor), POLLRDHUP, 0 };
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0)
        return true;
#endif
#ifdef Q_OS_UNIX
    char byte = 0;
    return ::recv(int(descriptor), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#elif defined(Q_OS_WIN)
    char byte = 0;
    return ::recv(SOCKET(descriptor), &byte, 1, MSG_PEEK) == 0; // the socket does not block
#else
    return false;
#endif
}

QString endpointOf(const QTcpSocket &peer)
{
    // An IPv4 peer of a listener on :: as the plain address it is.
    bool isV4 = false;
    const quint32 v4 = peer.peerAddress().toIPv4Address(&isV4);
    const QHostAddress address = isV4 ? QHostAddress(v4) : peer.peerAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QStringLiteral("[%1]").arg(address.toString())
        : address.toString();
    return host + QLatin1Char(':') + QString::number(peer.peerPort());
}
}

TcpListenDevice::TcpListenDevice(const DeviceAddress &address, qint64 idleLimit, int mostCallers, QObject *parent)
    : PortDevice(parent)
    , m_address(address)
    , m_idleLimit(idleLimit)
    , m_mostCallers(std::max(1, mostCallers))
{
}

TcpListenDevice::~TcpListenDevice()
{
    for (Caller &caller : m_held)
        delete caller.link.data();
}

PortDevice::Opening TcpListenDevice::open(const LineSettings &, int, QString *why)
{
    close();
    auto server = std::make_unique<QTcpServer>();
    // Phone systems that call once per record may call faster than the records are
    // shown for a while: the queue holds them instead of dropping their calls.
    server->setListenBacklogSize(kListenBacklog);
    if (!server->listen(QHostAddress(m_address.host), m_address.port)) {
        *why = QStringLiteral("Cannot listen on %1: %2")
                   .arg(m_address.endpoint(), TcpConnection::describe(server->serverError(), server->errorString()));
        return Opening::Failed;
    }
    connect(server.get(), &QTcpServer::newConnection, this, &TcpListenDevice::onNewConnection);
    m_server = std::move(server);
    m_chunks.clear();
    m_refused = 0;
    m_lastRefused.clear();
    return Opening::Done;
}

void TcpListenDevice::close()
{
    const Busy busy(*this);
    while (!m_held.empty())
        letGo(m_held.front().id);
    if (m_server) {
        disconnect(m_server.get(), nullptr, this, nullptr);
        m_server->close();
        m_server.reset();
    }
}

bool TcpListenDevice::isOpen() const
{
    return m_server && m_server->isListening();
}

bool TcpListenDevice::applyLine(const LineSettings &, int, QString *)
{
    return true;
}

PortDevice::Callers TcpListenDevice::callers() const
{
    Callers out;
    out.peer = m_held.empty() ? QString() : m_held.back().endpoint;
    out.connected = int(m_held.size());
    out.most = m_mostCallers;
    out.refused = m_refused;
    out.lastRefused = m_lastRefused;
    return out;
}

QByteArray TcpListenDevice::readAll()
{
    for (Caller &caller : m_held)
        caller.link->drain();
    return m_chunks.takeFront();
}

void TcpListenDevice::pullWaiting()
{
    for (Caller &caller : m_held)
        caller.link->pullWaiting();
}

bool TcpListenDevice::write(const QByteArray &bytes, QString *why)
{
    // To the newest caller still there.
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) {
        if (it->link->isConnected())
            return it->link->write(bytes, why);
    }
    *why = QStringLiteral("no phone system is connected to %1").arg(m_address.endpoint());
    return false;
}

qint64 TcpListenDevice::bytesToWrite() const
{
    qint64 waiting = 0;
    for (const Caller &caller : m_held)
        waiting += caller.link->bytesToWrite();
    return waiting;
}

bool TcpListenDevice::allowed(const QTcpSocket &peer) const
{
    if (m_address.from.isNull())
        return true;
    // A listener on :: sees IPv4 peers as ::ffff:a.b.c.d.
    return peer.peerAddress().isEqual(m_address.from, QHostAddress::ConvertV4MappedToIPv4);
}

bool TcpListenDevice::stillCalling(TcpConnection &link)
{
    // What it sent is read in (and kept) before it is judged: unread bytes hide its
    // hang-up.
    link.pullWaiting();
    const qintptr descriptor = link.socket().socketDescriptor();
    return link.isConnected() && !TtyDevice::hasHungUp(descriptor) && !finishedSending(descriptor);
}

void TcpListenDevice::makeRoom()
{
    std::vector<quint64> done;
    for (Caller &caller : m_held) {
        if (!stillCalling(*caller.link))
            done.push_back(caller.id);
    }
    for (quint64 id : done)
        letGo(id);
    if (!full() || m_idleLimit <= 0)
        return;
    const auto quietest = std::max_element(m_held.begin(), m_held.end(), [](const Caller &a, const Caller &b) {
        return a.heard.elapsed() < b.heard.elapsed();
    });
    if (quietest->heard.elapsed() >= m_idleLimit)
        letGo(quietest->id);
}

void TcpListenDevice::onNewConnection()
{
    // What a caller let go brings is announced from the event loop: a receiver may
    // close the device, and with it the server whose signal this is.
    const Busy busy(*this);
    bool changed = false;
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *peer = m_server->nextPendingConnection();
        if (!peer)
            break;
        changed = true;
        // Refused peers are closed before anything of theirs is read.
        if (!allowed(*peer)) {
            refuse(peer);
            continue;
        }
        if (full())
            makeRoom();
        if (full())
            refuse(peer);
        else
            take(peer);
    }
    if (changed)
        Q_EMIT callersChanged();
}

void TcpListenDevice::take(QTcpSocket *peer)
{
    Caller caller;
    caller.id = ++m_lastId;
    caller.endpoint = endpointOf(*peer);
    caller.heard.start();
    auto *link = new TcpConnection(peer, this);
    caller.link = link;
    const quint64 id = caller.id;
    connect(link, &TcpConnection::received, this, [this, id](const QByteArray &bytes) { onReceived(id, bytes); });
    connect(link, &TcpConnection::written, this, &PortDevice::bytesWritten);
    connect(link, &TcpConnection::lost, this, [this, id] { onLost(id); });
    m_held.push_back(std::move(caller));
}

void TcpListenDevice::refuse(QTcpSocket *peer)
{
    ++m_refused;
    m_lastRefused = endpointOf(*peer);
    peer->abort();
    peer->deleteLater();
}

std::vector<TcpListenDevice::Caller>::iterator TcpListenDevice::find(quint64 id)
{
    return std::find_if(m_held.begin(), m_held.end(), [id](const Caller &c) { return c.id == id; });
}

void TcpListenDevice::letGo(quint64 id)
{
    const auto caller = find(id);
    if (caller == m_held.end())
        return;
    // Its last bytes are read in and kept first, within a bound; nothing is taken or
    // let go meanwhile, since what they announce waits while the device is busy.
    TcpConnection *link = caller->link;
    link->finish();
    disconnect(link, nullptr, this, nullptr);
    link->deleteLater(); // perhaps inside its own notification
    m_held.erase(caller);
}

void TcpListenDevice::onReceived(quint64 id, const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    if (const auto caller = find(id); caller != m_held.end())
        caller->heard.start();
    m_chunks.append(id, bytes);
    Q_EMIT readyRead();
}

void TcpListenDevice::onLost(quint64 id)
{
    {
        const Busy busy(*this);
        letGo(id);
    }
    Q_EMIT callersChanged();
}
