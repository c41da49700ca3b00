#include "bytefinder.h"

#include <algorithm>
#include <cstring>

ByteFinder::ByteFinder(QByteArrayView pattern, Case matching)
    : m_ignoreCase(matching == Case::Ignore)
{
    for (int b = 0; b < 256; ++b)
        m_fold[size_t(b)] = (matching == Case::Ignore && b >= 'A' && b <= 'Z') ? (unsigned char)(b - 'A' + 'a')
                                                                              : (unsigned char)b;
    m_pattern.resize(pattern.size());
    for (qsizetype i = 0; i < pattern.size(); ++i)
        m_pattern[i] = char(m_fold[(unsigned char)pattern[i]]);
    const qsizetype m = m_pattern.size();
    m_exact = !m_ignoreCase
        || std::none_of(m_pattern.cbegin(), m_pattern.cend(), [](char c) { return c >= 'a' && c <= 'z'; });
    m_shift.fill(m);
    for (qsizetype i = 0; i + 1 < m; ++i) {
        const unsigned char c = (unsigned char)m_pattern[i];
        m_shift[c] = m - 1 - i;
        // A folded letter's other case shifts alike.
        if (matching == Case::Ignore && c >= 'a' && c <= 'z')
            m_shift[size_t(c - 'a' + 'A')] = m - 1 - i;
    }
}

bool ByteFinder::matchesAt(const unsigned char *at) const
{
    const auto *pattern = reinterpret_cast<const unsigned char *>(m_pattern.constData());
    for (qsizetype i = 0; i < m_pattern.size(); ++i) {
        if (m_fold[at[i]] != pattern[i])
            return false;
    }
    return true;
}

qsizetype ByteFinder::find(QByteArrayView haystack, qsizetype from) const
{
    const qsizetype m = m_pattern.size();
    const qsizetype n = haystack.size();
    if (m == 0 || from < 0 || n - from < m)
        return -1;
    const auto *text = reinterpret_cast<const unsigned char *>(haystack.data());
    const unsigned char last = (unsigned char)m_pattern[m - 1];
    if (m == 1 && !(m_ignoreCase && last >= 'a' && last <= 'z')) {
        // One byte with one form: the C library's scan is fastest.
        const void *hit = std::memchr(text + from, last, size_t(n - from));
        return hit ? static_cast<const unsigned char *>(hit) - text : -1;
    }
#ifdef __GLIBC__
    if (m_exact) {
        // The C library's memmem is about twice as fast, most of all for short patterns.
        const void *hit = memmem(text + from, size_t(n - from), m_pattern.constData(), size_t(m));
        return hit ? static_cast<const unsigned char *>(hit) - text : -1;
    }
#endif
    for (qsizetype pos = from; pos <= n - m;) {
        const unsigned char c = text[pos + m - 1];
        if (m_fold[c] == last && matchesAt(text + pos))
            return pos;
        pos += m_shift[c];
    }
    return -1;
}
