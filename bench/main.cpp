// Runs the benchmarks in rounds, then checks the targets stated as ratios
// between them: each ratio is the median over the rounds, whatever the flags,
// and a target counts as missed only when it is missed by more than the
// spread the rounds themselves showed.
//
//   kestravo_bench [--rounds=N] [benchmark flags]   (5 rounds by default)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ratios.h"

namespace kestravo::bench {

namespace {

std::vector<Ratio>& Expectations() {
    static std::vector<Ratio> all;
    return all;
}

// What one round measured of one benchmark: seconds per sample and its
// counters, each the median of the round's repetitions.
struct Measure {
    std::vector<double> seconds;
    std::map<std::string, std::vector<double>> counters;
};
using Round = std::map<std::string, Measure>;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The spread of the values as a standard deviation would be, but robust to
// one round that another process disturbed: 1.4826 times the median
// absolute deviation.
double Noise(const std::vector<double>& v) {
    const double m = Median(v);
    std::vector<double> deviations;
    for (double x : v) deviations.push_back(std::fabs(x - m));
    return 1.4826 * Median(deviations);
}

// Records every repetition; shows the console output of the first round only.
class Recorder : public benchmark::ConsoleReporter {
public:
    bool quiet = false;
    Round round;

    bool ReportContext(const Context& context) override { return quiet || ConsoleReporter::ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations == 0) continue;
            // Each repetition where they are reported, else their median.
            if (r.run_type == Run::RT_Iteration)
                Record(round[r.benchmark_name()], r);
            else if (r.aggregate_name == "median")
                Record(medians[r.run_name.str()], r);
        }
        if (!quiet) ConsoleReporter::ReportRuns(runs);
    }
    // With only the aggregates reported, their medians.
    void Complete() {
        for (auto& [name, measure] : medians) round.try_emplace(name, measure);
    }
    void Finalize() override {
        if (!quiet) ConsoleReporter::Finalize();
    }

private:
    static void Record(Measure& m, const Run& r) {
        double seconds = r.real_accumulated_time / static_cast<double>(r.iterations);
        for (const auto& [name, counter] : r.counters) m.counters[name].push_back(counter.value);
        if (auto samples = r.counters.find("samples"); samples != r.counters.end() && samples->second.value > 0)
            seconds /= samples->second.value;
        m.seconds.push_back(seconds);
    }

    Round medians;
};

// Median seconds of one benchmark over another in one round; false when
// either did not run.
bool TimesIn(const Round& round, const std::string& numerator, const std::string& denominator, double& value) {
    auto n = round.find(numerator), d = round.find(denominator);
    if (n == round.end() || d == round.end()) return false;
    value = Median(n->second.seconds) / Median(d->second.seconds);
    return true;
}

// The ratio in one round; false when a benchmark of it did not run.
bool RatioIn(const Round& round, const Ratio& r, double& value) {
    auto n = round.find(r.numerator);
    if (n == round.end()) return false;
    if (!r.counter.empty()) {
        auto c = n->second.counters.find(r.counter);
        if (c == n->second.counters.end()) return false;
        value = Median(c->second);
        if (r.denominator.empty()) return true;
        auto d = round.find(r.denominator);
        if (d == round.end()) return false;
        auto dc = d->second.counters.find(r.counter);
        if (dc == d->second.counters.end() || Median(dc->second) == 0) return false;
        value /= Median(dc->second);
        return true;
    }
    if (!TimesIn(round, r.numerator, r.denominator, value)) return false;
    if (r.over_numerator.empty()) return true;
    double over = 0;
    if (!TimesIn(round, r.over_numerator, r.over_denominator, over)) return false;
    value /= over;
    return true;
}

int Rounds(int& argc, char** argv) {
    int rounds = 5;
    int kept = 1;
    bool listing = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
            rounds = std::max(1, std::atoi(argv[i] + 9));
            continue;
        }
        if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0) listing = true;
        argv[kept++] = argv[i];
    }
    argc = kept;
    return listing ? 1 : rounds;
}

}  // namespace

void Expect(const Ratio& ratio) { Expectations().push_back(ratio); }

std::string Count(long long n) {
    int e = 0;
    long long m = n;
    while (m >= 10 && m % 10 == 0) m /= 10, ++e;
    return e >= 3 ? std::to_string(m) + "e" + std::to_string(e) : std::to_string(n);
}

}  // namespace kestravo::bench

int main(int argc, char** argv) {
    using namespace kestravo::bench;
    const int rounds = Rounds(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Whole rounds, one after the other: the two sides of a ratio alternate,
    // so that a disturbance lasting a while weighs on both.
    std::vector<Round> measured;
    for (int r = 0; r < rounds; ++r) {
        Recorder recorder;
        recorder.quiet = r > 0;
        if (r > 0) std::fprintf(stderr, "round %d of %d\n", r + 1, rounds);
        benchmark::RunSpecifiedBenchmarks(&recorder);
        recorder.Complete();
        measured.push_back(std::move(recorder.round));
    }
    benchmark::Shutdown();

    int failed = 0, checked = 0;
    std::printf("\n%-62s %8s %8s  %s\n", "ratio (median of rounds)", "value", "noise", "target");
    for (const Ratio& r : Expectations()) {
        std::vector<double> values;
        for (const Round& round : measured)
            if (double v; RatioIn(round, r, v)) values.push_back(v);
        if (values.empty()) continue;  // filtered out
        const double value = Median(values), noise = Noise(values);
        std::printf("%-62s %8.3f %8.3f", r.what.c_str(), value, noise);
        if (r.at_most <= 0) {
            std::printf("\n");
            continue;
        }
        ++checked;
        const char* verdict = value <= r.at_most ? "met" : value <= r.at_most + noise ? "met within noise" : "MISSED";
        failed += value > r.at_most + noise;
        std::printf("  <= %.2f %s\n", r.at_most, verdict);
    }
    std::printf("\n%d of %d targets met over %d round%s\n", checked - failed, checked, rounds, rounds == 1 ? "" : "s");
    return failed ? 1 : 0;
}
