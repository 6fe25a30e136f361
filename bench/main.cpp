// Runs every benchmark, then checks the targets stated as ratios between them.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <limits>
#include <map>
#include <vector>

#include "bench/ratios.h"

namespace kestravo::bench {

namespace {

std::vector<Ratio>& Expectations() {
    static std::vector<Ratio> all;
    return all;
}

// Records each benchmark's time per iteration beside the usual console output.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration) seconds[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
};

}  // namespace

void Expect(const Ratio& ratio) { Expectations().push_back(ratio); }

}  // namespace kestravo::bench

int main(int argc, char** argv) {
    using namespace kestravo::bench;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    int failed = 0, checked = 0;
    std::printf("\n%-58s %10s  %s\n", "target", "ratio", "");
    for (const Ratio& r : Expectations()) {
        auto n = reporter.seconds.find(r.numerator);
        auto d = reporter.seconds.find(r.denominator);
        if (n == reporter.seconds.end() || d == reporter.seconds.end()) continue;  // filtered out
        double ratio = n->second / d->second;
        double at_least = r.at_least;
        std::string note;
        if (auto l = reporter.seconds.find(r.limit); !r.limit.empty() && l != reporter.seconds.end()) {
            double possible = n->second / l->second / 1.3;
            if (possible < at_least) {
                at_least = possible;
                note = ", as far as the limit allows";
            }
        }
        bool ok = ratio >= at_least && ratio <= r.at_most;
        if (at_least == 0 && r.at_most == std::numeric_limits<double>::max()) {
            std::printf("%-58s %10.2f\n", r.what.c_str(), ratio);  // reported, no target
            continue;
        }
        ++checked;
        failed += !ok;
        std::string bound = r.at_most < std::numeric_limits<double>::max()
                                ? "at most " + std::to_string(r.at_most).substr(0, 4)
                                : "at least " + std::to_string(at_least).substr(0, 5) + note;
        std::printf("%-58s %10.2f  %s (%s)\n", r.what.c_str(), ratio, ok ? "met" : "MISSED", bound.c_str());
    }
    std::printf("\n%d of %d targets met\n", checked - failed, checked);
    return failed ? 1 : 0;
}
