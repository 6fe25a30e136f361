// Sine mode with the initial parameters, against its recipe written out by
// hand on the same instructions.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "evaluator/calc.h"
#include "evaluator/x87.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

constexpr std::int32_t kSamples = 1000000;

void Sine(benchmark::State& state, const char* count) {
    Tcalc calc;
    SineFields fields;
    fields.values = count;
    for (auto _ : state) {
        SineTable t = GenerateSine(calc, fields, {}, Engine{Engine::Path::Compiled, 1});
        benchmark::DoNotOptimize(t.values.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(std::stoi(count)));
}

// exp(x) as the evaluator computes it, without its overflow check.
Extended RawExp(Extended x) {
    const Extended t = x * x87::LdL2E();
    const Extended m = x87::FRndInt(t);
    return x87::FScale(x87::F2XM1(t - m) + 1, m);
}

void HandLoop(benchmark::State& state) {
    const Extended amp = 30, freq = 320.0L / 5, angle = 0, offset = 0, soften = 0;
    const Extended k_freq = 3.141592653589L / freq;
    std::vector<std::int16_t> out(kSamples);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kSamples; ++i) {
            const Extended x = i;
            const Extended s = x87::FSin(k_freq * x + angle) * amp;
            const Extended d = RawExp(-x * soften / 1000);
            out[i] = static_cast<std::int16_t>(static_cast<std::int64_t>(x87::FRndInt(d * s + offset)));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

const bool registered = [] {
    benchmark::RegisterBenchmark("sine/initial-320", Sine, "320")->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("sine/1-thread/1000000", Sine, "1000000")->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("sine/hand-written-x87/1000000", HandLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
    Expect({"sine mode, one thread / hand-written x87 loop", "sine/1-thread/1000000/real_time",
            "sine/hand-written-x87/1000000/real_time", 0, 1.2});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
