#pragma once

// Targets stated as ratios of two benchmarks of the same run, so that they
// hold on any machine. Each ratio is taken in every round of the run; the
// median over the rounds is checked, and their spread is its noise.

#include <string>

namespace kestravo::bench {

// What a ratio compares: time per sample (per iteration where a benchmark
// sets no "samples" counter), or a counter of the numerator alone.
struct Ratio {
    std::string what;
    std::string numerator;    // benchmark name
    std::string denominator;  // benchmark name; empty with `counter`
    double at_most = 0;       // 0: reported, no target
    std::string counter = {};
};

void Expect(const Ratio& ratio);

// The benchmarks' name for a count of samples: "1000000" as "1e6".
std::string Count(long long n);

}  // namespace kestravo::bench
