#pragma once
// The median of a benchmark's repeated figures (0 for none): the middle one,
// or the mean of the middle two. Medians of interleaved rounds keep one busy
// moment of a shared machine out of a side-by-side figure.
#include <algorithm>
#include <vector>

namespace Ro3Bench {

inline double MedianOf(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t half = values.size() / 2;
    return values.size() % 2 == 1 ? values[half] : 0.5 * (values[half - 1] + values[half]);
}

} // namespace Ro3Bench
