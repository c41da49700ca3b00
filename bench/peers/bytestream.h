#pragma once

#include <cstdint>

// The bytes every benchmark feeds: pseudo-random, the same for a given seed, and
// addressable at any offset, so a gigabyte never has to sit in memory. They hold no
// carriage return (0x0D becomes 0x0E), so every CR LF in a capture is one the
// capture added. Or, as records(), lines of printable text each ending in CR LF, as
// a phone system prints its call records.
class ByteStream
{
public:
    explicit ByteStream(std::uint64_t seed = 0x7a7e1u) : m_seed(seed) {}
    static ByteStream records(int recordSize, std::uint64_t seed = 0x7a7e1u) // bytes
    {
        ByteStream stream(seed);
        stream.m_recordSize = recordSize;
        return stream;
    }

    // Writes bytes [offset, offset + count) of the stream to out.
    void fill(std::int64_t offset, char *out, std::int64_t count) const;

private:
    std::uint64_t word(std::uint64_t index) const;

    std::uint64_t m_seed = 0;
    int m_recordSize = 0; // bytes; 0 for raw bytes
};
