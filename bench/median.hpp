#pragma once
// The median of a benchmark's runs.
#include <algorithm>
#include <vector>

inline double median(std::vector<double> v) {
    std::ranges::sort(v);
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
