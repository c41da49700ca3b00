// Viewers of the built tarvel-capture, its socket in a folder of the test's: chunks exactly once
// across a detach and a re-attach, several viewers alike, typed keys out of the pty with and
// without echo, open, close and settings acting on the service and a refused setting in the
// window's own words; a stopped viewer under a flood, hostile clients and a user outside the
// group, with the day file byte-exact throughout.
#include "mscomm.h"
#include "ptycable.h"
#include "serviceprocess.h"
#include "testfiles.h"
#include "viewerclient.h"
#include "viewerframes.h"

#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <unistd.h>

#include <csignal>
#include <memory>

using namespace ViewerMessages;

namespace {
constexpr int kWaitMs = 30000;            // a sanitizer build on a busy machine; due answers come far sooner
constexpr qint64 kFloodBytes = 50 << 20;  // 50 MiB
constexpr qint64 kFloodBlock = 64 << 10;  // bytes per write
constexpr qint64 kMemoryBoundKiB = 8 << 10; // growth allowed while the flood runs: a queue bound and slack
constexpr uid_t kNobody = 65534;

// One client of the test's with everything it was handed.
struct Viewer
{
    ViewerClient client;
    QList<Chunk> chunks;
    QList<Port> ports;
    QList<Reply> replies;
    QString refusal;

    Viewer()
    {
        QObject::connect(&client, &ViewerClient::chunk, &client, [this](quint64 number, ChunkKind kind, const QByteArray &bytes) {
            chunks.append({ .number = number, .kind = kind, .bytes = bytes });
        });
        QObject::connect(&client, &ViewerClient::port, &client, [this](const Port &port) { ports.append(port); });
        QObject::connect(&client, &ViewerClient::replied, &client, [this](quint32 request, bool ok, const QString &text) {
            replies.append({ .request = request, .ok = ok, .text = text });
        });
        QObject::connect(&client, &ViewerClient::refused, &client, [this](const QString &text) { refusal = text; });
    }

    bool attach(const QString &socket)
    {
        client.attach(socket);
        return QTest::qWaitFor([this] { return client.isAttached() || !refusal.isEmpty(); }, kWaitMs) && client.isAttached();
    }

    QByteArray shown(ChunkKind kind = ChunkKind::Received) const
    {
        QByteArray bytes;
        for (const Chunk &chunk : chunks) {
            if (chunk.kind == kind)
                bytes += chunk.bytes;
        }
        return bytes;
    }

    // Numbered 1, 2, 3... with none twice and none left out.
    bool numberedInOrder() const
    {
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            if (chunks.at(i).number != quint64(i + 1))
                return false;
        }
        return true;
    }

    std::optional<Reply> reply(quint32 request)
    {
        const auto find = [this, request]() -> std::optional<Reply> {
            for (const Reply &reply : replies) {
                if (reply.request == request)
                    return reply;
            }
            return std::nullopt;
        };
        if (request == 0 || !QTest::qWaitFor([&] { return find().has_value(); }, kWaitMs))
            return std::nullopt;
        return find();
    }
};

// The records as the phone system sends them, each its own chunk.
QByteArray record(int i)
{
    return QByteArray("01/03 08:15 2") + QByteArray::number(i).rightJustified(2, '0') + " 0812345678 00:02:31";
}

QByteArray frameOfType(quint8 type, const QByteArray &body = {})
{
    return ViewerFrames::frame(QByteArray(1, char(type)) + body);
}
}

class TestViewers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void eachChunkOnceAcrossReattach();
    void keysComeOutOfThePty_data();
    void keysComeOutOfThePty();
    void openAndCloseFromAViewer();
    void settingsStoredFromAViewer();
    void refusedSettingInTheWindowsWords_data();
    void refusedSettingInTheWindowsWords();
    void stoppedViewerUnderAFlood();
    void hostileClient_data();
    void hostileClient();
    void thousandConnectsInARow();
    void otherUsers_data();
    void otherUsers();

private:
    void startService(const QStringList &arguments = {});
    // Sends records one at a time, each captured before the next; false at the first the day file lacks.
    bool captureRecords(int from, int count);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<PtyCable> m_cable;
    std::unique_ptr<ServiceProcess> m_service;
    QByteArray m_captured; // what the day file must hold
};

void TestViewers::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_cable = std::make_unique<PtyCable>(m_dir->filePath(QStringLiteral("phone")));
    if (!m_cable->isValid())
        QSKIP("no pseudo-terminal");
    m_service = std::make_unique<ServiceProcess>(QStringLiteral(TARVEL_CAPTURE), m_dir->filePath(QStringLiteral("service")));
    QVERIFY(m_service->writeStore(m_cable->device()));
    m_captured.clear();
}

void TestViewers::cleanup()
{
    // Whatever the viewers did, the service stops cleanly (and, under the sanitizer, leak-free).
    if (m_service && m_service->process().state() == QProcess::Running)
        QVERIFY2(m_service->stop() == 0, qPrintable(m_service->log()));
    m_service.reset();
    m_cable.reset();
    m_dir.reset();
}

void TestViewers::startService(const QStringList &arguments)
{
    m_service->start({}, arguments);
    QVERIFY2(m_service->waitForLog(QStringLiteral("is open; capturing")), qPrintable(m_service->log()));
}

bool TestViewers::captureRecords(int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (!m_cable->write(record(i)))
            return false;
        m_captured += record(i) + "\r\n";
        if (!QTest::qWaitFor([this] { return fileBytes(m_service->dayFile()) == m_captured; }, kWaitMs))
            return false;
    }
    return true;
}

void TestViewers::eachChunkOnceAcrossReattach()
{
    startService();
    QVERIFY(captureRecords(0, 3));
    // Mid-stream: what the service showed so far, then live; a second viewer throughout.
    Viewer desk;
    Viewer remote;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    QVERIFY(remote.attach(m_service->viewerSocket()));
    QVERIFY(captureRecords(3, 3));
    QTRY_COMPARE_WITH_TIMEOUT(desk.shown(), withoutRecordBreaks(m_captured), kWaitMs);

    desk.client.detach();
    QVERIFY(!desk.client.isAttached());
    QVERIFY(captureRecords(6, 3));
    QVERIFY(desk.attach(m_service->viewerSocket()));
    QCOMPARE(desk.client.missed(), 0u);
    QVERIFY(captureRecords(9, 3));

    QTRY_COMPARE_WITH_TIMEOUT(desk.shown(), withoutRecordBreaks(m_captured), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(remote.shown(), withoutRecordBreaks(m_captured), kWaitMs);
    QVERIFY(desk.numberedInOrder());
    QVERIFY(remote.numberedInOrder());
    QCOMPARE(desk.chunks.size(), remote.chunks.size());
    QVERIFY(desk.client.isAttached());
    QCOMPARE(fileBytes(m_service->dayFile()), m_captured);
}

void TestViewers::keysComeOutOfThePty_data()
{
    QTest::addColumn<bool>("echo");
    QTest::newRow("echo off") << false;
    QTest::newRow("echo on") << true;
}

void TestViewers::keysComeOutOfThePty()
{
    QFETCH(bool, echo);
    QVERIFY(m_service->writeStore(m_cable->device(), echo ? "[Properties]\nEcho=True\n" : ""));
    startService();
    Viewer desk;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    const std::optional<Reply> typed = desk.reply(desk.client.type(QStringLiteral("ATZ\r")));
    QVERIFY(typed);
    QVERIFY2(typed->ok, qPrintable(typed->text));
    QCOMPARE(m_cable->read(4, kWaitMs), QByteArray("ATZ\r"));
    // The echo is what every viewer's box shows of the keys, numbered as chunks are.
    if (echo)
        QTRY_COMPARE_WITH_TIMEOUT(desk.shown(ChunkKind::Echo), QByteArray("ATZ\r"), kWaitMs);
    QVERIFY(captureRecords(0, 1));
    QTRY_COMPARE_WITH_TIMEOUT(desk.shown(), record(0), kWaitMs);
    QCOMPARE(desk.shown(ChunkKind::Echo), echo ? QByteArray("ATZ\r") : QByteArray());
    QVERIFY(desk.numberedInOrder());
}

void TestViewers::openAndCloseFromAViewer()
{
    startService();
    Viewer desk;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    QTRY_VERIFY_WITH_TIMEOUT(!desk.ports.isEmpty() && desk.ports.last().open && desk.ports.last().capturing, kWaitMs);

    const std::optional<Reply> closed = desk.reply(desk.client.close());
    QVERIFY(closed && closed->ok);
    QTRY_VERIFY_WITH_TIMEOUT(!desk.ports.last().open, kWaitMs);
    QVERIFY(m_service->waitForLog(QStringLiteral("closes the port")));
    // What --status tells a site's monitoring: not capturing.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 1, kWaitMs);

    const std::optional<Reply> opened = desk.reply(desk.client.open());
    QVERIFY(opened);
    QVERIFY2(opened->ok, qPrintable(opened->text));
    QTRY_VERIFY_WITH_TIMEOUT(desk.ports.last().open, kWaitMs);
    QVERIFY(captureRecords(0, 2));
    // The panel's state follows at the service's next second.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 0, kWaitMs);
}

void TestViewers::settingsStoredFromAViewer()
{
    startService();
    Viewer desk;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    PortChoice choice = desk.ports.last().choice;
    choice.settings = QStringLiteral("19200,E,7,1");
    choice.handshaking = 1;
    choice.echo = true;
    choice.alarmMinutes = 30;
    const std::optional<Reply> set = desk.reply(desk.client.changeSettings(choice));
    QVERIFY(set);
    QVERIFY2(set->ok, qPrintable(set->text));
    // The port writes its parity in small letters, as the window's label shows it.
    choice.settings = choice.settings.toLower();
    QTRY_VERIFY_WITH_TIMEOUT(desk.ports.last().choice == choice, kWaitMs);
    const QByteArray store = fileBytes(m_service->store());
    QVERIFY2(store.contains("19200,e,7,1"), store.constData());
    QVERIFY2(store.contains("AlarmMinutes=30"), store.constData());
    // Still capturing, on the new settings.
    QVERIFY(captureRecords(0, 2));
}

void TestViewers::refusedSettingInTheWindowsWords_data()
{
    QTest::addColumn<int>("commPort");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("handshaking");
    QTest::addColumn<QString>("expected"); // what the window's port says to the same setting
    MSComm port;
    QVERIFY(!port.setSettings(QStringLiteral("9600,Q,8,1")));
    QTest::newRow("parity") << 1 << QStringLiteral("9600,Q,8,1") << 0 << port.errorString();
    QVERIFY(!port.setSettings(QStringLiteral("fast")));
    QTest::newRow("not settings") << 1 << QStringLiteral("fast") << 0 << port.errorString();
    QVERIFY(!port.setHandshaking(7));
    QTest::newRow("handshaking") << 1 << QStringLiteral("9600,N,8,1") << 7 << port.errorString();
    // A number whose device is not there: the port goes back to its own and captures on.
    MSComm missing;
    QVERIFY(missing.setCommPort(12));
    QVERIFY(!missing.setPortOpen(true));
    QTest::newRow("a port with no device") << 12 << QStringLiteral("9600,N,8,1") << 0 << missing.errorString();
}

void TestViewers::refusedSettingInTheWindowsWords()
{
    QFETCH(int, commPort);
    QFETCH(QString, settings);
    QFETCH(int, handshaking);
    QFETCH(QString, expected);
    startService();
    const QByteArray storeBefore = fileBytes(m_service->store());
    Viewer desk;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    PortChoice choice = desk.ports.last().choice;
    choice.commPort = quint16(commPort);
    choice.settings = settings;
    choice.handshaking = quint8(handshaking);
    const std::optional<Reply> set = desk.reply(desk.client.changeSettings(choice));
    QVERIFY(set);
    QVERIFY(!set->ok);
    QCOMPARE(set->text, expected);
    QCOMPARE(fileBytes(m_service->store()), storeBefore);
    QVERIFY(captureRecords(0, 1));
    // The port answers a viewer as before: closed and opened again, it captures.
    const std::optional<Reply> closed = desk.reply(desk.client.close());
    QVERIFY(closed && closed->ok);
    const std::optional<Reply> opened = desk.reply(desk.client.open());
    QVERIFY2(opened && opened->ok, opened ? qPrintable(opened->text) : "no reply");
    QVERIFY(captureRecords(1, 1));
}

void TestViewers::stoppedViewerUnderAFlood()
{
    startService();
    QProcess watch;
    watch.start(QStringLiteral(VIEWER_WATCH), { m_service->viewerSocket() });
    QVERIFY(watch.waitForStarted(kWaitMs));
    QByteArray said;
    QTRY_VERIFY2_WITH_TIMEOUT((said += watch.readAllStandardOutput()).contains("attached"), said.constData(), kWaitMs);
    QCOMPARE(::kill(pid_t(watch.processId()), SIGSTOP), 0);
    const qint64 before = m_service->residentKiB();
    QVERIFY(before > 0);

    // No line breaks in the flood: the day file without its CR LFs is the flood itself.
    QByteArray flood;
    flood.reserve(kFloodBytes);
    qint64 peak = before;
    for (qint64 block = 0; block * kFloodBlock < kFloodBytes; ++block) {
        QByteArray bytes = QByteArray::number(block).rightJustified(10, '0') + '|';
        bytes = bytes.repeated(kFloodBlock / bytes.size() + 1).left(kFloodBlock);
        QVERIFY(m_cable->write(bytes));
        flood += bytes;
        peak = qMax(peak, m_service->residentKiB());
    }
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(m_service->dayFile()).size() >= kFloodBytes, 120000);
    QTRY_COMPARE_WITH_TIMEOUT(withoutRecordBreaks(fileBytes(m_service->dayFile())), flood, kWaitMs);
    peak = qMax(peak, m_service->residentKiB());
    qInfo("VmRSS %lld KiB before the flood, %lld KiB at most during it", before, peak);
#if defined(__SANITIZE_ADDRESS__)
    qInfo("memory not bounded here: the address sanitizer keeps what is freed in quarantine");
#else
    QVERIFY2(peak - before < kMemoryBoundKiB, qPrintable(QStringLiteral("grew by %1 KiB").arg(peak - before)));
#endif

    // Continued, it is dropped (or has caught up); the capture never waited for it.
    QCOMPARE(::kill(pid_t(watch.processId()), SIGCONT), 0);
    QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardOutput()).contains("detached")
                                 || said.endsWith("bytes " + QByteArray::number(kFloodBytes) + '\n'),
                             kWaitMs);
    const bool dropped = said.contains("detached");
    qInfo("the stopped viewer, continued, %s", dropped ? "was dropped" : "caught up");
    if (dropped)
        QVERIFY2(m_service->waitForLog(QStringLiteral("KiB behind; its connection is closed")), qPrintable(m_service->log()));
    watch.kill();
    watch.waitForFinished(kWaitMs);

    // Attached again, it gets what a box holds of the end.
    Viewer again;
    QVERIFY(again.attach(m_service->viewerSocket()));
    QTRY_VERIFY_WITH_TIMEOUT(again.shown().size() >= 16000, kWaitMs);
    QVERIFY(flood.endsWith(again.shown()));
    // The panel's state follows at the service's next second.
    QTRY_COMPARE_WITH_TIMEOUT(m_service->status().first, 0, kWaitMs);
}

void TestViewers::hostileClient_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("logged");
    QTest::newRow("junk") << QByteArray("GET / HTTP/1.0\r\n\r\n") << QStringLiteral("sent a frame of");
    QTest::newRow("over the cap") << QByteArray("\x00\x01\x00\x01\x01", 5) + QByteArray(1000, 'x')
                                  << QStringLiteral("sent a frame of 65537 bytes (the cap is 65536)");
    QTest::newRow("empty frame") << QByteArray(4, '\0') << QStringLiteral("sent a frame of 0 bytes");
    QTest::newRow("unknown type") << frameOfType(0x7f) << QStringLiteral("sent an unknown message type 0x7f");
    QTest::newRow("short attach") << frameOfType(0x01, QByteArray(3, '\0')) << QStringLiteral("sent a malformed message of type 0x01");
    QTest::newRow("request before attach") << frameOfType(0x02, QByteArray(4, '\0')) << QStringLiteral("sent a request before its Attach");
    QTest::newRow("service's message") << frameOfType(0x82, QByteArray(4, '\0')) << QStringLiteral("sent a request before its Attach");
    QTest::newRow("connects and holds") << QByteArray() << QStringLiteral("sent no Attach within 5 s");
}

void TestViewers::hostileClient()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, logged);
    startService();
    Viewer desk;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    QLocalSocket hostile;
    hostile.connectToServer(m_service->viewerSocket());
    QVERIFY(hostile.waitForConnected(kWaitMs));
    if (!sent.isEmpty())
        QCOMPARE(hostile.write(sent), sent.size());
    QVERIFY(captureRecords(0, 2));
    QTRY_COMPARE_WITH_TIMEOUT(hostile.state(), QLocalSocket::UnconnectedState, kWaitMs);
    QVERIFY2(m_service->waitForLog(logged), qPrintable(m_service->log()));
    // The one client is closed; the capture and the other viewer go on.
    QVERIFY(captureRecords(2, 2));
    QTRY_COMPARE_WITH_TIMEOUT(desk.shown(), withoutRecordBreaks(m_captured), kWaitMs);
    QVERIFY(desk.client.isAttached());
    QCOMPARE(fileBytes(m_service->dayFile()), m_captured);
}

void TestViewers::thousandConnectsInARow()
{
    startService();
    Viewer desk;
    QVERIFY(desk.attach(m_service->viewerSocket()));
    for (int i = 0; i < 1000; ++i) {
        QLocalSocket caller;
        caller.connectToServer(m_service->viewerSocket());
        QVERIFY2(caller.waitForConnected(kWaitMs), qPrintable(caller.errorString()));
        caller.abort();
        if (i % 250 == 0)
            QVERIFY(captureRecords(i / 250, 1));
    }
    QVERIFY(captureRecords(10, 2));
    Viewer late;
    QVERIFY(late.attach(m_service->viewerSocket()));
    QTRY_COMPARE_WITH_TIMEOUT(late.shown(), withoutRecordBreaks(m_captured), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(desk.shown(), withoutRecordBreaks(m_captured), kWaitMs);
    QCOMPARE(fileBytes(m_service->dayFile()), m_captured);
}

void TestViewers::otherUsers_data()
{
    QTest::addColumn<bool>("member");
    QTest::newRow("outside the group") << false;
    QTest::newRow("a member") << true;
}

void TestViewers::otherUsers()
{
    QFETCH(bool, member);
    if (geteuid() != 0)
        QSKIP("another user's viewer: needs root to start one as nobody");
    const group *users = getgrnam("users");
    if (!users)
        QSKIP("needs a group named users on this machine");
    const gid_t usersId = users->gr_gid;
    // nobody must reach the socket: every folder on its way open to pass through.
    for (QString folder = m_service->runtime() + QStringLiteral("/tarvel-capture"); folder.size() > 1;
         folder = QFileInfo(folder).path()) {
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeOther | QFile::ExeGroup);
    }
    startService({ QStringLiteral("--viewer-group"), QStringLiteral("users") });

    QProcess watch;
    watch.setChildProcessModifier([member, usersId] {
        const gid_t groups[] = { usersId };
        if (setgroups(member ? 1 : 0, groups) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(9);
    });
    watch.start(QStringLiteral(VIEWER_WATCH), { m_service->viewerSocket() });
    QVERIFY(watch.waitForStarted(kWaitMs));
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardOutput()).contains(member ? "attached" : "detached"), kWaitMs);
    if (member) {
        QVERIFY(captureRecords(0, 1));
        QTRY_VERIFY_WITH_TIMEOUT((said += watch.readAllStandardOutput()).contains("bytes "), kWaitMs);
        QVERIFY(!said.contains("refused"));
    } else {
        // The refusal names the group to join; the log names the peer.
        QVERIFY2(said.contains("refused Only the members of the group users may watch"), said.constData());
        QVERIFY(m_service->waitForLog(QStringLiteral("Viewer refused (uid 65534")));
    }
    watch.kill();
    watch.waitForFinished(kWaitMs);
    QVERIFY(captureRecords(1, 1));
    QCOMPARE(fileBytes(m_service->dayFile()), m_captured);
}

QTEST_GUILESS_MAIN(TestViewers)
#include "tst_viewers.moc"
