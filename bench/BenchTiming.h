#pragma once

// Wall-clock timing shared by the benchmark programs that time whole frames themselves.
#include <algorithm>
#include <chrono>
#include <vector>

inline double millisecondsSince(std::chrono::steady_clock::time_point start) {
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count();
}

// The milliseconds the body takes.
template <class Body>
double timed(Body body) {
    auto start = std::chrono::steady_clock::now();
    body();
    return millisecondsSince(start);
}

// The middle value (the mean of the two middle ones for an even count); 0 when there is none.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The median of the pairs' own ratios a[i] / b[i], for pairs measured one right after the other:
// a burst of load falls on both sides of a pair, or on few pairs. 0 when there is none.
inline double medianRatio(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (b[i] > 0) ratios.push_back(a[i] / b[i]);
    return median(ratios);
}
