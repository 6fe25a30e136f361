// The thread count: chosen automatically, and forced to every core, against
// one thread, on a cheap formula and a costly one, from the sizes where a
// second block first exists to where threads clearly pay.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "bench/ratios.h"
#include "evaluator/calc.h"
#include "table/cpus.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

void Generate(benchmark::State& state, const char* formula, std::int32_t n, unsigned threads) {
    Tcalc calc;
    const std::string count = std::to_string(n);
    for (auto _ : state) {
        SineTable t = GenerateFormula(calc, count, formula, {}, Engine{Backend::Native, threads});
        benchmark::DoNotOptimize(t.values.data());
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
        for (std::int32_t n : {4097, 8192, 65536, 1000000}) {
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
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
