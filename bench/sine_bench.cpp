// Sine mode with the initial parameters, against its recipe written out by
// hand (the limit), on one thread and on every core.

#include <benchmark/benchmark.h>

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

constexpr std::int32_t kOneThread = 1000000;
constexpr std::int32_t kAllCores = 10000000;

void Sine(benchmark::State& state, std::int32_t n, const char* soften, unsigned threads) {
    Tcalc calc;
    SineFields fields;
    fields.values = std::to_string(n);
    fields.soften = soften;
    for (auto _ : state) {
        SineTable t = GenerateSine(calc, fields, {}, Engine{Backend::Native, threads});
        benchmark::DoNotOptimize(t.values.data());
    }
    state.counters["samples"] = n;
}

// The initial parameters: amplitude 30, frequency 320/5, angle and offset 0.
void Tight(benchmark::State& state, std::int32_t n, unsigned threads) {
    const tight::Sine p{3.141592653589L, 320.0L / 5, 30, 0, 0};
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        if (threads == 1)
            tight::SineMode(p, 0, n, out.data());
        else
            tight::OnThreads(threads, n, [&](std::int32_t b, std::int32_t e) { tight::SineMode(p, b, e, out.data()); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = n;
}

void TightSoftened(benchmark::State& state, std::int32_t n, long double soften, unsigned threads) {
    const tight::Sine p{3.141592653589L, 320.0L / 5, 30, 0, 0};
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        tight::OnThreads(threads, n,
                         [&](std::int32_t b, std::int32_t e) { tight::SoftenedSineMode(p, soften, b, e, out.data()); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = n;
}

std::string Real(const std::string& name) { return name + "/real_time"; }

void Register(const std::string& name, auto function, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), function, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool registered = [] {
    const unsigned cores = AvailableCpus();
    const std::string one = "sine/1-thread/" + Count(kOneThread);
    const std::string all = "sine/all-cores/" + Count(kAllCores);
    const std::string tight1 = "sine/tight-1-thread/" + Count(kOneThread);
    const std::string tight_all = "sine/tight-all-cores/" + Count(kAllCores);
    benchmark::RegisterBenchmark("sine/initial/320", Sine, 320, "0", 1u)->Unit(benchmark::kMicrosecond)->UseRealTime();
    Register(one, Sine, kOneThread, "0", 1u);
    Register(all, Sine, kAllCores, "0", cores);
    Register(tight1, Tight, kOneThread, 1u);
    Register(tight_all, Tight, kAllCores, cores);
    Expect({"sine mode, one thread / tight loop", Real(one), Real(tight1), 1.15});
    Expect({"sine mode softened, one thread / tight loop without",
            Real("sine/softened-0.01-1-thread/" + Count(kOneThread)), Real(tight1)});
    Expect({"sine mode, all " + std::to_string(cores) + " cores / tight loop, all cores", Real(all), Real(tight_all)});
    // Softened, against the same loop with the evaluator's exponential.
    for (const char* soften : {"0.01", "5"}) {
        const long double value = std::stold(soften);
        const std::string one_thread = "sine/softened-" + std::string(soften) + "-1-thread/" + Count(kOneThread);
        const std::string cores_name = "sine/softened-" + std::string(soften) + "-all-cores/" + Count(kAllCores);
        const std::string tight_one = "sine/tight-softened-" + std::string(soften) + "-1-thread/" + Count(kOneThread);
        const std::string tight_cores = "sine/tight-softened-" + std::string(soften) + "-all-cores/" + Count(kAllCores);
        Register(one_thread, Sine, kOneThread, soften, 1u);
        Register(cores_name, Sine, kAllCores, soften, cores);
        Register(tight_one, TightSoftened, kOneThread, value, 1u);
        Register(tight_cores, TightSoftened, kAllCores, value, cores);
        Expect({"sine mode softened " + std::string(soften) + ", one thread / tight loop", Real(one_thread),
                Real(tight_one), 1.05});
        Expect({"sine mode softened " + std::string(soften) + ", all cores / tight loop", Real(cores_name),
                Real(tight_cores), 1.1});
    }
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
