// Feeds the Telnet layer what a device server might send and stops at the first
// input where splitting the stream changes the result, or where data escaped for
// the wire does not come back unchanged. The same bytes, as text, go through the
// address parser, which must refuse or take them apart without harm.
//
// Input: byte 0 chooses where the stream is cut (every n-th byte, n = byte 0 + 1);
// the rest is the stream.

#include "deviceaddress.h"
#include "telnetcodec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
struct Result
{
    QByteArray data;
    QByteArray reply;
    QList<TelnetCodec::Notification> notifications;
    bool operator==(const Result &o) const
    {
        return data == o.data && reply == o.reply && notifications == o.notifications;
    }
};

Result decode(const QByteArray &wire, qsizetype step)
{
    TelnetCodec codec;
    Result r;
    for (qsizetype at = 0; at < wire.size(); at += step)
        codec.feed(wire.mid(at, step), &r.data, &r.reply);
    r.notifications = codec.takeNotifications();
    return r;
}

[[noreturn]] void fail(const char *what, const QByteArray &wire)
{
    std::fprintf(stderr, "%s for %s\n", what, wire.toHex(' ').constData());
    std::abort();
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const qsizetype step = qsizetype(data[0]) + 1;
    const QByteArray wire(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));

    const Result whole = decode(wire, wire.size() + 1);
    if (!(decode(wire, step) == whole))
        fail("a cut changes the result", wire);
    if (!(decode(TelnetCodec::escape(wire), step).data == wire))
        fail("escaped data does not come back", wire);
    // Never more data than came in, never a reply without a request to answer.
    if (whole.data.size() > wire.size() || whole.reply.size() > wire.size())
        fail("more out than in", wire);

    const DeviceAddress address = DeviceAddress::parse(QString::fromLatin1(wire));
    if (address.kind == DeviceAddress::Kind::Invalid && address.error.isEmpty())
        fail("a refusal without a reason", wire);
    if (address.kind != DeviceAddress::Kind::Invalid && address.kind != DeviceAddress::Kind::Path
        && (address.port == 0 || address.host.isEmpty()))
        fail("an address taken without host or port", wire);
    return 0;
}
