#pragma once

// Targets stated as ratios of two benchmarks of the same run, so that they
// hold on any machine.

#include <string>

namespace kestravo::bench {

struct Ratio {
    std::string what;
    std::string numerator;    // benchmark name
    std::string denominator;  // benchmark name
    double at_least;          // the ratio numerator/denominator must reach this
    double at_most;           // ... and not pass this
};

void Expect(const Ratio& ratio);

}  // namespace kestravo::bench
