// The thread count: chosen automatically, and forced to every core, against
// one thread, on a cheap formula and a costly one, from the sizes where a
// second block first exists to where threads clearly pay; and what eight
// threads gain at a middling size against what they gain the tight loop,
// split into one piece a thread.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "bench/tight.h"
#include "evaluator/calc.h"
#include "table/cpus.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

void Generate(benchmark::State& state, const char* formula, std::int32_t n, unsigned threads) {
    Tcalc calc;
    const std::string count = std::to_string(n);
    for (auto _ : state) {
        SineTable t = GenerateFormula(count, formula, {}, Engine{Backend::Native, threads});
        benchmark::DoNotOptimize(t.values.data());
    }
    state.counters["samples"] = n;
}

void Tight(benchmark::State& state, std::int32_t n, unsigned threads) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        if (threads == 1)
            tight::InitialFormula(0, n, out.data());
        else
            tight::OnThreads(threads, n,
                             [&](std::int32_t b, std::int32_t e) { tight::InitialFormula(b, e, out.data()); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = n;
}

const bool registered = [] {
    const unsigned forced = std::min(8u, AvailableCpus());
    const struct {
        const char* name;
        const char* formula;
    } formulas[] = {{"cheap", "%x*2"}, {"costly", "30*sin(PI/(320/8)*%x)*exp(-%x/180)"}};
    for (const auto& f : formulas) {
        for (std::int32_t n : {4097, 6000, 8192, 65536, 1000000}) {
            const std::string at = std::string(f.name) + "/" + Count(n);
            const std::string one = "threads/one/" + at, automatic = "threads/automatic/" + at,
                              many = "threads/forced-" + std::to_string(forced) + "/" + at;
            for (auto [name, threads] : {std::pair{one, 1u}, {automatic, 0u}, {many, forced}})
                benchmark::RegisterBenchmark(name.c_str(), Generate, f.formula, n, threads)
                    ->Unit(benchmark::kMicrosecond)
                    ->UseRealTime();
            Expect({"threads, " + at + ": automatic / one", automatic + "/real_time", one + "/real_time", 1.05});
            Expect({"threads, " + at + ": " + std::to_string(forced) + " forced / one", many + "/real_time",
                    one + "/real_time", 1.10});
        }
    }
    const std::int32_t n = 100000;
    const std::string eight = std::to_string(forced), at = Count(n);
    const std::string one = "threads/initial-one/" + at, many = "threads/initial-" + eight + "/" + at;
    const std::string tight_one = "threads/tight-one/" + at, tight_many = "threads/tight-" + eight + "/" + at;
    for (auto [name, threads] : {std::pair{one, 1u}, {many, forced}})
        benchmark::RegisterBenchmark(name.c_str(), Generate, kInitialFormula, n, threads)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    for (auto [name, threads] : {std::pair{tight_one, 1u}, {tight_many, forced}})
        benchmark::RegisterBenchmark(name.c_str(), Tight, n, threads)->Unit(benchmark::kMicrosecond)->UseRealTime();
    // A speed-up at least 0.95 of the tight loop's: its over ours at most 1 / 0.95.
    Expect({"threads, initial formula " + at + ": " + eight + "'s speed-up, tight loop's / ours", many + "/real_time",
            one + "/real_time", 1 / 0.95, "", tight_many + "/real_time", tight_one + "/real_time"});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
