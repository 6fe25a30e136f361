// A large table's memory: a cheap formula's table of 10^8 samples made on
// every thread and on one, with the system time its pages cost each way,
// against the hand-written loop on every core filling memory fresh from the
// allocator, as a program of its own would.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "bench/ratios.h"
#include "bench/tight.h"
#include "table/cpus.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

constexpr std::int32_t kSamples = 100000000;

double SystemSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_stime.tv_sec) + static_cast<double>(usage.ru_stime.tv_usec) / 1e6;
}

void Generate(benchmark::State& state, unsigned threads) {
    const std::string count = std::to_string(kSamples);
    double system = 0;
    for (auto _ : state) {
        const double before = SystemSeconds();
        {
            SineTable t = GenerateFormula(count, "%x*2+7", {}, Engine{Backend::Native, threads});
            benchmark::DoNotOptimize(t.values.data());
        }
        system += SystemSeconds() - before;
    }
    state.counters["samples"] = kSamples;
    state.counters["system_seconds"] = system / static_cast<double>(state.iterations());
}

void Tight(benchmark::State& state) {
    const unsigned cpus = AvailableCpus();
    for (auto _ : state) {
        const std::unique_ptr<std::int16_t[]> out(new std::int16_t[kSamples]);
        tight::OnThreads(cpus, kSamples, [&](std::int32_t b, std::int32_t e) { tight::Cheap(b, e, out.get()); });
        benchmark::DoNotOptimize(out.get());
    }
    state.counters["samples"] = kSamples;
}

const bool registered = [] {
    const std::string all = "table-memory/all/1e8", one = "table-memory/one/1e8", tight = "table-memory/tight/1e8";
    // Long enough that the system time, sampled at the clock's ticks, is
    // taken over many of them.
    for (auto [name, threads] : {std::pair{all, 0u}, {one, 1u}})
        benchmark::RegisterBenchmark(name.c_str(), Generate, threads)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->MinTime(2);
    benchmark::RegisterBenchmark(tight.c_str(), Tight)->Unit(benchmark::kMillisecond)->UseRealTime();
    const std::string suffix = "/min_time:2.000/real_time";
    Expect(
        {"table at 1e8, every thread: system time / one thread's", all + suffix, one + suffix, 1.3, "system_seconds"});
    Expect({"table at 1e8, every thread / the tight loop on every core", all + suffix, tight + "/real_time", 1.25});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
