#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

// Each figure goes out twice: as a sentence for the reader and as a "@key value"
// line that scripts/bench.sh gathers into its table.
namespace Figures {
inline void put(const char *key, double value)
{
    std::printf("@%s %.6g\n", key, value);
    std::fflush(stdout);
}

constexpr double kMB = 1e6; // bytes

// The q-quantile (0..1) of the values, nearest rank.
inline double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    std::size_t rank = std::size_t(q * double(values.size()) + 0.999999);
    rank = std::clamp<std::size_t>(rank, 1, values.size());
    return values[rank - 1];
}
}
