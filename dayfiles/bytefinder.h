#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

// Finds a pattern of bytes in raw day-file bytes (Boyer-Moore-Horspool), so that
// text in the file's 8-bit code page is found without decoding the file. Without
// matchCase the Latin letters A-Z and a-z match either case; every other byte
// (Thai among them) matches only itself.
class ByteFinder
{
public:
    enum class Case { Match, Ignore };

    ByteFinder() = default;
    ByteFinder(QByteArrayView pattern, Case matching);

    qsizetype patternSize() const { return m_pattern.size(); }
    // Where the first match starting in [from, haystack's end) starts, or -1.
    qsizetype find(QByteArrayView haystack, qsizetype from = 0) const;

private:
    bool matchesAt(const unsigned char *at) const;

    QByteArray m_pattern; // folded when case is ignored
    bool m_ignoreCase = false;
    bool m_exact = false; // no byte of the pattern has another case
    std::array<unsigned char, 256> m_fold{};
    std::array<qsizetype, 256> m_shift{};
};
