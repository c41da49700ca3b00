#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;

// One connected TCP socket: keepalive with a user timeout, so a peer that died
// without a word is noticed within about a minute, also while data sent to it waits
// to be acknowledged; what arrives handed on as it comes; what is sent bounded by
// what the peer leaves unread; and an end that reads in what the system holds, but
// never more than a bound, however fast the peer keeps sending.
class TcpConnection : public QObject
{
    Q_OBJECT

public:
    // Takes the connected socket over (keepalive on, no delay for keystrokes).
    explicit TcpConnection(QTcpSocket *socket, QObject *parent = nullptr);
    ~TcpConnection() override;

    const QTcpSocket &socket() const { return *m_socket; }
    bool isConnected() const;
    // Hands on what Qt has already read for it.
    void drain();
    // Reads in, without waiting, what the system holds now, and hands it on.
    void pullWaiting();
    // Reads in what the system holds, within a bound, and drops the connection; it
    // says nothing more after.
    void finish();
    // Queues data and starts sending it; false with why when not connected or when
    // the peer leaves too much of it unread.
    bool write(const QByteArray &bytes, QString *why);
    // Sends protocol replies; a peer that leaves too many unread is given up.
    void sendRaw(const QByteArray &bytes);
    // The peer is broken: nothing more is sent or read in, lost() follows from the loop.
    void giveUp(const QString &reason);
    qint64 bytesToWrite() const;
    // Why it ended: the connection's own words, or why it was given up.
    QString reason() const { return m_reason; }

    // The socket failure as the failure texts say it.
    static QString describe(QAbstractSocket::SocketError error, const QString &qtText);

Q_SIGNALS:
    void received(const QByteArray &bytes);
    // Data sent with write() has all left.
    void written();
    // The connection ended or was given up; from the event loop, once.
    void lost();

private:
    void onLost();
    void postLost();

    QTcpSocket *m_socket = nullptr; // a child
    QString m_reason;
    bool m_lostPosted = false;
    bool m_userWrite = false; // data of ours waits to leave
    bool m_broken = false;    // given up
    bool m_finished = false;
};
