// The middle of a bench's samples, the figure the benches print: unlike the mean, one start
// or exchange slowed by the rest of the machine does not move it.
#pragma once

#include <algorithm>
#include <vector>

inline double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}
