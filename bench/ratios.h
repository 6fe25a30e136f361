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
    // A benchmark no denominator can beat: when it is itself closer to the
    // numerator than at_least asks, the target becomes what it allows less
    // the limit's own 1.3 margin.
    std::string limit = {};
};

void Expect(const Ratio& ratio);

}  // namespace kestravo::bench
