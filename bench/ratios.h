#pragma once

// Targets stated as ratios of two benchmarks of the same run, so that they
// hold on any machine. Each ratio is taken in every round of the run; the
// median over the rounds is checked, and their spread is its noise.

#include <string>

namespace kestravo::bench {

// What a ratio compares: time per sample (per iteration where a benchmark
// sets no "samples" counter), or a counter of the numerator, alone or over
// the same counter of the denominator; with `over`, divided by a second such
// ratio, as a speed-up against another's.
struct Ratio {
    std::string what;
    std::string numerator;    // benchmark name
    std::string denominator;  // benchmark name; may be empty with `counter`
    double at_most = 0;       // 0: reported, no target
    std::string counter = {};
    std::string over_numerator = {};  // with over_denominator: the divisor
    std::string over_denominator = {};
};

void Expect(const Ratio& ratio);

// The benchmarks' name for a count of samples: "1000000" as "1e6".
std::string Count(long long n);

}  // namespace kestravo::bench
