#include "capturecheck.h"

#include <cstdio>

namespace {
constexpr std::int64_t kBlock = 1 << 16; // bytes
}

CaptureCheck::CaptureCheck(const ByteStream &stream, bool breaksAdded)
    : m_stream(stream)
    , m_breaksAdded(breaksAdded)
    , m_expected(kBlock)
{
    refill();
}

void CaptureCheck::refill()
{
    m_expectedFrom = m_data;
    m_stream.fill(m_expectedFrom, m_expected.data(), kBlock);
}

void CaptureCheck::feed(const char *bytes, std::int64_t count)
{
    for (std::int64_t i = 0; i < count; ++i) {
        const char c = bytes[i];
        if (m_data - m_expectedFrom >= kBlock)
            refill();
        const char expected = m_expected[std::size_t(m_data - m_expectedFrom)];
        if (m_breaksAdded) {
            if (m_inBreak) {
                m_inBreak = false;
                if (c == '\n') {
                    ++m_breaks;
                    continue;
                }
                if (m_mismatch < 0)
                    m_mismatch = m_data; // a CR without its LF
            } else if (c == '\r' && expected != '\r') {
                m_inBreak = true;
                continue;
            }
        }
        if (m_mismatch < 0 && c != expected)
            m_mismatch = m_data;
        ++m_data;
    }
}

bool CaptureCheck::feedFile(const char *path, std::int64_t from)
{
    std::FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    if (from > 0 && std::fseek(file, long(from), SEEK_SET) != 0) {
        std::fclose(file);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file);
        if (n == 0)
            break;
        feed(buffer.data(), std::int64_t(n));
    }
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}
