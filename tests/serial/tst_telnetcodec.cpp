// The Telnet layer alone, on byte tables: what comes off the wire, split anywhere,
// must give the same data, replies and notifications as when it comes in one piece.
#include "loopbackclient.h"
#include "remotelines.h"
#include "settingsstring.h"
#include "telnetcodec.h"

#include <QTest>

using T = TelnetCodec;
using Notifications = QList<TelnetCodec::Notification>;
Q_DECLARE_METATYPE(TelnetCodec::Notification)

namespace {
// Takes ints so that Telnet constants, characters and values such as 0xFF can stand in one list;
// each is cut to its low byte.
QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out.append(char(v));
    return out;
}

// The three things a decoder produces, kept apart so that a test row can state each one, including
// that nothing came out.
struct Result
{
    QByteArray data;
    QByteArray reply;
    Notifications notifications;
};

// Feeds the pieces into a fresh codec.
Result decode(const QList<QByteArray> &pieces)
{
    TelnetCodec codec;
    Result r;
    // All pieces share the same two buffers, so the split tests rely on feed appending to them.
    // Notifications are collected once at the end and must therefore survive from one feed to the
    // next.
    for (const QByteArray &piece : pieces)
        codec.feed(piece, &r.data, &r.reply);
    r.notifications = codec.takeNotifications();
    return r;
}

// Frames a COM-PORT-OPTION sub-negotiation. The value goes in as it is, so a caller that wants a
// 0xFF in it must pass the byte twice.
QByteArray sub(int code, const QByteArray &value)
{
    return bytes({ T::IAC, T::SB, T::ComPort, code }) + value + bytes({ T::IAC, T::SE });
}
}

class TestTelnetCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void escapeDoublesEveryIac_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("no IAC") << QByteArray("abc\r\n") << QByteArray("abc\r\n");
        QTest::newRow("one IAC") << bytes({ 0xFF }) << bytes({ 0xFF, 0xFF });
        QTest::newRow("IAC pair between data") << bytes({ 'a', 0xFF, 0xFF, 'b' })
                                               << bytes({ 'a', 0xFF, 0xFF, 0xFF, 0xFF, 'b' });
        // These bytes are SB, SE and WILL, but they mean that only after an IAC. On their own they
        // are data and must not be doubled.
        QTest::newRow("commands stay data") << bytes({ 0xFA, 0xF0, 0xFB }) << bytes({ 0xFA, 0xF0, 0xFB });
    }
    void escapeDoublesEveryIac()
    {
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, wire);
        QCOMPARE(TelnetCodec::escape(data), wire);
        // The way back: the expected wire form, decoded, must give the original data again.
        QCOMPARE(decode({ wire }).data, data);
    }

    // Each row gives one wire sequence and all that it may cause. Empty columns matter as much as
    // full ones: they say that no data, reply or notification may leak out.
    void decodesAlikeHoweverSplit_data()
    {
        QTest::addColumn<QByteArray>("wire");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<Notifications>("notifications");
        const Notifications none;

        QTest::newRow("plain data") << QByteArray("call 0012 00:03:12\r\n") << QByteArray("call 0012 00:03:12\r\n")
                                    << QByteArray() << none;
        QTest::newRow("every byte value escaped") << T::escape(everyByteValue()) << everyByteValue() << QByteArray()
                                                  << none;
        // Six bytes are three doubled pairs. A cut after the first, third or fifth byte falls
        // inside a pair, so the codec has to remember a pending IAC between feeds.
        QTest::newRow("three IACs in a row") << bytes({ 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF })
                                             << bytes({ 0xFF, 0xFF, 0xFF }) << QByteArray() << none;
        QTest::newRow("one-byte commands dropped") << bytes({ 'a', T::IAC, T::NOP, 'b', T::IAC, 249, 'c' })
                                                   << QByteArray("abc") << QByteArray() << none;
        // Agreement is answered with the opposite verb: WILL with DO, and DO with WILL. Refusals
        // further down pair up as WILL with DONT and DO with WONT.
        QTest::newRow("WILL BINARY agreed") << bytes({ T::IAC, T::WILL, T::Binary }) << QByteArray()
                                            << bytes({ T::IAC, T::DO, T::Binary }) << none;
        QTest::newRow("DO COM-PORT-OPTION agreed") << bytes({ T::IAC, T::DO, T::ComPort }) << QByteArray()
                                                   << bytes({ T::IAC, T::WILL, T::ComPort }) << none;
        // The second DO asks for what is already on, so it gets no answer. Confirming it again
        // could keep two peers acknowledging each other without end.
        QTest::newRow("DO SUPPRESS-GO-AHEAD agreed once")
            << bytes({ T::IAC, T::DO, T::SuppressGoAhead, T::IAC, T::DO, T::SuppressGoAhead }) << QByteArray()
            << bytes({ T::IAC, T::WILL, T::SuppressGoAhead }) << none;
        QTest::newRow("WILL ECHO refused") << bytes({ T::IAC, T::WILL, 1 }) << QByteArray()
                                           << bytes({ T::IAC, T::DONT, 1 }) << none;
        QTest::newRow("DO TERMINAL-TYPE refused") << bytes({ T::IAC, T::DO, 24 }) << QByteArray()
                                                  << bytes({ T::IAC, T::WONT, 24 }) << none;
        // An option number equal to IAC is still just the third byte of the command. Read as the
        // start of a new command, it would swallow the 'x' that must arrive as data. The reply
        // carries it undoubled too.
        QTest::newRow("DO of option 255 refused") << bytes({ T::IAC, T::DO, 255, 'x' }) << QByteArray("x")
                                                  << bytes({ T::IAC, T::WONT, 255 }) << none;
        // Both options are off from the start, so the peer only states what already holds.
        QTest::newRow("WONT and DONT of what is off: no answer")
            << bytes({ T::IAC, T::WONT, 1, T::IAC, T::DONT, T::Binary }) << QByteArray() << QByteArray() << none;
        // Turning off an option that had been agreed is a real change and is confirmed, unlike the
        // row above.
        QTest::newRow("DONT after DO: WONT")
            << bytes({ T::IAC, T::DO, T::Binary, T::IAC, T::DONT, T::Binary }) << QByteArray()
            << bytes({ T::IAC, T::WILL, T::Binary, T::IAC, T::WONT, T::Binary }) << none;
        QTest::newRow("data around a notification")
            << QByteArray("ab") + sub(107, bytes({ 0x30 })) + QByteArray("cd") << QByteArray("abcd") << QByteArray()
            << Notifications{ { T::NotifyModemState, 0x30 } };
        // Inside a sub-negotiation a doubled IAC is one value byte, 0xFF, and not the beginning of
        // the closing IAC SE.
        QTest::newRow("line state with a doubled IAC") << sub(106, bytes({ 0xFF, 0xFF })) << QByteArray()
                                                       << QByteArray()
                                                       << Notifications{ { T::NotifyLineState, 0xFF } };
        // Answers carry the command's code plus 100, so 101 answers the speed command, code 1,
        // with 0x2580 = 9600. It is consumed without a notification.
        QTest::newRow("answer to a command ignored")
            << sub(101, bytes({ 0, 0, 0x25, 0x80 })) + QByteArray("z") << QByteArray("z") << QByteArray() << none;
        QTest::newRow("another option's sub-negotiation ignored")
            << bytes({ T::IAC, T::SB, 24, 0, 'v', 't', T::IAC, T::SE, 'y' }) << QByteArray("y") << QByteArray()
            << none;
        // The code 107 is a known one, yet 500 value bytes yield no notification. The codec must
        // still find the closing IAC SE, or "after" would be lost with the rest.
        QTest::newRow("overlong sub-negotiation dropped, data after it kept")
            << sub(107, QByteArray(500, char(0x10))) + QByteArray("after") << QByteArray("after") << QByteArray()
            << none;
        // Without a value byte there is no state to report, and none may be made up, such as zero.
        QTest::newRow("empty notification ignored") << sub(107, QByteArray()) + QByteArray("k") << QByteArray("k")
                                                    << QByteArray() << none;
    }
    void decodesAlikeHoweverSplit()
    {
        QFETCH(QByteArray, wire);
        QFETCH(QByteArray, data);
        QFETCH(QByteArray, reply);
        QFETCH(Notifications, notifications);

        // A failing QVERIFY2 returns from this lambda only, so the remaining splits still run. The
        // text in how tells which split went wrong.
        const auto check = [&](const QList<QByteArray> &pieces, const QString &how) {
            const Result r = decode(pieces);
            QVERIFY2(r.data == data, qPrintable(how + QStringLiteral(": data ") + QString::fromLatin1(r.data.toHex())));
            QVERIFY2(r.reply == reply, qPrintable(how + QStringLiteral(": reply ") + QString::fromLatin1(r.reply.toHex())));
            QVERIFY2(r.notifications == notifications, qPrintable(how));
        };
        check({ wire }, QStringLiteral("whole"));
        // Tries every cut into two non-empty pieces: for the three bytes IAC WILL BINARY these are
        // after byte 1 and after byte 2.
        for (qsizetype cut = 1; cut < wire.size(); ++cut)
            check({ wire.left(cut), wire.mid(cut) }, QStringLiteral("cut at %1").arg(cut));
        // The hardest split: each byte arrives in a feed of its own, so no step of the decoder can
        // look ahead.
        QList<QByteArray> single;
        for (char c : wire)
            single.append(QByteArray(1, c));
        check(single, QStringLiteral("byte by byte"));
    }

    // Once we have offered, a DO or WILL from the peer is an answer and not a request. The codec
    // has to keep track of offers still waiting in order to tell the two apart.
    void answersToOurOffersAreNotEchoed()
    {
        TelnetCodec codec;
        QCOMPARE(codec.offers(), bytes({ T::IAC, T::WILL, T::Binary, T::IAC, T::WILL, T::SuppressGoAhead, T::IAC,
                                         T::WILL, T::ComPort, T::IAC, T::DO, T::Binary, T::IAC, T::DO,
                                         T::SuppressGoAhead }));
        QByteArray data;
        QByteArray reply;
        // The peer agrees to Binary both ways and to ComPort on our side, and turns down
        // SuppressGoAhead both ways. None of the five calls for a reply.
        codec.feed(bytes({ T::IAC, T::DO, T::Binary, T::IAC, T::WILL, T::Binary, T::IAC, T::DO, T::ComPort,
                           T::IAC, T::WONT, T::SuppressGoAhead, T::IAC, T::DONT, T::SuppressGoAhead }),
                   &data, &reply);
        QCOMPARE(reply, QByteArray());
        // The two directions are separate: DO from the peer settles ourOption, WILL settles
        // peerOption.
        QVERIFY(codec.ourOption(T::Binary));
        QVERIFY(codec.peerOption(T::Binary));
        QVERIFY(codec.ourOption(T::ComPort));
        QVERIFY(!codec.ourOption(T::SuppressGoAhead));
        QVERIFY(!codec.peerOption(T::SuppressGoAhead));
        // Offering again sends only what is neither agreed nor waiting.
        QCOMPARE(codec.offers(), bytes({ T::IAC, T::WILL, T::SuppressGoAhead, T::IAC, T::DO, T::SuppressGoAhead }));
    }

    void lineCommands_data()
    {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<int>("handshaking");
        QTest::addColumn<QByteArray>("wire");
        // Five commands in fixed order: speed, data bits, parity, stop bits, handshaking. The
        // speed is four bytes, highest first: 9600 = 0x2580 gives 0, 0, 0x25, 0x80. Handshaking 0
        // goes out as 1.
        QTest::newRow("9600,n,8,1 none")
            << QStringLiteral("9600,n,8,1") << 0
            << sub(1, bytes({ 0, 0, 0x25, 0x80 })) + sub(2, bytes({ 8 })) + sub(3, bytes({ 1 }))
                + sub(4, bytes({ 1 })) + sub(5, bytes({ 1 }));
        QTest::newRow("115200,e,7,2 Xon/Xoff")
            << QStringLiteral("115200,e,7,2") << 1
            << sub(1, bytes({ 0, 1, 0xC2, 0 })) + sub(2, bytes({ 7 })) + sub(3, bytes({ 3 }))
                + sub(4, bytes({ 2 })) + sub(5, bytes({ 2 }));
        // The stop bit codes do not rise with the length: 1 is sent as 1, 2 as 2, and 1.5 as 3.
        // Parity o is 2, while e above is 3.
        QTest::newRow("300,o,5,1.5 RTS")
            << QStringLiteral("300,o,5,1.5") << 2
            << sub(1, bytes({ 0, 0, 1, 0x2C })) + sub(2, bytes({ 5 })) + sub(3, bytes({ 2 }))
                + sub(4, bytes({ 3 })) + sub(5, bytes({ 3 }));
        // Handshaking 3 combines two methods, but the command carries one value, so it is sent as
        // 3, the same as handshaking 2.
        QTest::newRow("mark, Xon/RTS as RTS") << QStringLiteral("1200,m,6,1") << 3
                                              << sub(1, bytes({ 0, 0, 4, 0xB0 })) + sub(2, bytes({ 6 }))
                + sub(3, bytes({ 4 })) + sub(4, bytes({ 1 })) + sub(5, bytes({ 3 }));
        // 65535 is 0, 0, 0xFF, 0xFF; each 0xFF is doubled, so six bytes carry the four of the
        // speed.
        QTest::newRow("space; a speed holding IAC bytes doubled")
            << QStringLiteral("65535,s,8,1") << 0
            << sub(1, bytes({ 0, 0, 0xFF, 0xFF, 0xFF, 0xFF })) + sub(2, bytes({ 8 })) + sub(3, bytes({ 5 }))
                + sub(4, bytes({ 1 })) + sub(5, bytes({ 1 }));
    }
    void lineCommands()
    {
        QFETCH(QString, settings);
        QFETCH(int, handshaking);
        QFETCH(QByteArray, wire);
        LineSettings s;
        QVERIFY(SettingsString::parse(settings, &s, nullptr));
        // Compared as spaced hex, so that a mismatch prints readable bytes.
        QCOMPARE(TelnetCodec::lineCommands(s, handshaking).toHex(' '), wire.toHex(' '));
    }

    // The line mask 0x1E is 0x10 + 0x08 + 0x04 + 0x02: break and the three errors that
    // notificationsBecomeCodes expects to turn into codes.
    void masksAskForWhatIsReported()
    {
        // The modem mask 0xFF is an IAC: doubled inside the sub-negotiation.
        QCOMPARE(TelnetCodec::maskCommands(), sub(10, bytes({ 0x1E })) + sub(11, bytes({ 0xFF, 0xFF })));
    }

    void notificationsBecomeCodes_data()
    {
        QTest::addColumn<Notifications>("notifications");
        QTest::addColumn<QList<int>>("codes");
        const quint8 line = T::NotifyLineState;
        const quint8 modem = T::NotifyModemState;
        // With nothing to compare against, lines that are already up are no change. That is why
        // the rows for changes start with a notification that yields no code.
        QTest::newRow("first modem state is the baseline") << Notifications{ { modem, 0xB0 } } << QList<int>{};
        QTest::newRow("CTS rises") << Notifications{ { modem, 0x00 }, { modem, 0x10 } } << QList<int>{ 3 };
        QTest::newRow("DSR falls") << Notifications{ { modem, 0x20 }, { modem, 0x00 } } << QList<int>{ 4 };
        QTest::newRow("CD changes") << Notifications{ { modem, 0x00 }, { modem, 0x80 } } << QList<int>{ 5 };
        // Only the rise counts: 0x40 gives one 6, and the return to 0x00 gives nothing.
        QTest::newRow("ring rises, then falls") << Notifications{ { modem, 0x00 }, { modem, 0x40 }, { modem, 0x00 } }
                                                << QList<int>{ 6 };
        // The mark 0x04 says that a ring has ended, so it is reported even in the very first
        // notification, where levels alone would not be.
        QTest::newRow("ring's trailing edge marked") << Notifications{ { modem, 0x04 } } << QList<int>{ 6 };
        // 0x0B is 0x01 + 0x02 + 0x08: CTS, DSR and CD each moved and came back between two
        // notifications. The levels look the same, so only these bits tell of it.
        QTest::newRow("delta bits without a net change")
            << Notifications{ { modem, 0x00 }, { modem, 0x0B } } << QList<int>{ 3, 4, 5 };
        QTest::newRow("same state again: nothing") << Notifications{ { modem, 0x30 }, { modem, 0x30 } }
                                                   << QList<int>{};
        QTest::newRow("break") << Notifications{ { line, 0x10 } } << QList<int>{ 1001 };
        // One notification can give several codes. The lists are compared in order, so the codes
        // must come out ascending.
        QTest::newRow("framing, parity, overrun")
            << Notifications{ { line, 0x0E } } << QList<int>{ 1004, 1006, 1009 };
        // 0x61 shares no bit with the mask 0x1E, so it holds nothing to report.
        QTest::newRow("data ready and shift register empty: nothing")
            << Notifications{ { line, 0x61 } } << QList<int>{};
    }
    void notificationsBecomeCodes()
    {
        QFETCH(Notifications, notifications);
        QFETCH(QList<int>, codes);
        // One object sees the whole sequence, because it has to remember the previous modem state.
        RemoteLines lines;
        QList<int> got;
        for (const auto &n : notifications)
            got += lines.codesFor(n);
        QCOMPARE(got, codes);
    }
};

QTEST_GUILESS_MAIN(TestTelnetCodec)
#include "tst_telnetcodec.moc"
