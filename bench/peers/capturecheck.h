#pragma once

#include "bytestream.h"

#include <cstdint>
#include <vector>

// Compares a capture or log, fed in pieces as it is read, with the stream that was
// sent. With breaksAdded, a CR LF where the stream has no CR is taken as the line
// break the capture writes after a chunk and skipped: the file must be the stream
// with such breaks put in, nothing else.
class CaptureCheck
{
public:
    CaptureCheck(const ByteStream &stream, bool breaksAdded);

    void feed(const char *bytes, std::int64_t count);

    // Stream bytes found so far, in order and equal to what was sent.
    std::int64_t dataBytes() const { return m_data; }
    // Line breaks skipped.
    std::int64_t breaks() const { return m_breaks; }
    // Offset in the stream of the first byte that differed, or -1.
    std::int64_t firstMismatch() const { return m_mismatch; }
    bool exact(std::int64_t sent) const { return m_mismatch < 0 && m_data == sent && !m_inBreak; }

    // Feeds the file at path from byte `from` on; false when it cannot be read.
    bool feedFile(const char *path, std::int64_t from = 0);

private:
    void refill();

    const ByteStream &m_stream;
    bool m_breaksAdded = false;
    bool m_inBreak = false; // a CR was seen, its LF not yet
    std::int64_t m_data = 0;
    std::int64_t m_breaks = 0;
    std::int64_t m_mismatch = -1;
    std::vector<char> m_expected;
    std::int64_t m_expectedFrom = 0; // stream offset of m_expected[0]
};
