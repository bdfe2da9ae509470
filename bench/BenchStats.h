// The figures every benchmark prints of its samples; 0 for none.
#pragma once

#include <algorithm>
#include <vector>

inline double MinOf(const std::vector<double>& samples)
{
    return samples.empty() ? 0 : *std::min_element(samples.begin(), samples.end());
}

// The upper median: the middle sample, or the higher of the middle two.
inline double MedianOf(std::vector<double> samples)
{
    if (samples.empty())
        return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}
