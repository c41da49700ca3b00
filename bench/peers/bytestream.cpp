/*
 * Computes each byte from the seed and its offset alone, so ranges can be filled in any order and
 * overlapping ones agree.
 */
#include "bytestream.h"

std::uint64_t ByteStream::word(std::uint64_t index) const
{
    // splitmix64 of the word index: random access without any state.
    std::uint64_t z = m_seed + (index + 1) * 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

void ByteStream::fill(std::int64_t offset, char *out, std::int64_t count) const
{
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint64_t at = std::uint64_t(offset + i);
        // Eight bytes to a word, lowest first: offset 10 is word 1 shifted right by 16 bits.
        auto byte = static_cast<unsigned char>(word(at / 8) >> (8 * (at % 8)));
        if (m_recordSize > 0) {
            const std::uint64_t column = at % std::uint64_t(m_recordSize);
            // With records of 115 bytes, column 113 is the CR and column 114 the LF.
            out[i] = column + 2 == std::uint64_t(m_recordSize) ? '\r'
                : column + 1 == std::uint64_t(m_recordSize)    ? '\n'
                                                               : char(0x20 + byte % 95);
            continue;
        }
        if (byte == 0x0D)
            byte = 0x0E;
        out[i] = char(byte);
    }
}
