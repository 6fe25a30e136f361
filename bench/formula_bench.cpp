// Formula mode at a million samples: the text read per sample, the compiled
// program on one thread and on every core, against a hand-written loop of the
// same x87 instructions (the limit for one thread) and a double-precision
// parser that also compiles once.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "bench/ratios.h"
#include "evaluator/calc.h"
#include "evaluator/scanner.h"
#include "evaluator/x87.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

constexpr const char* kCount = "1000000";
constexpr std::int32_t kSamples = 1000000;

const std::array<const char*, 4> kListFormulas = {
    "10*sin(PI/90*%x)+5*cos(PI/30*%x)+15",
    "30*sin(PI/(320/8)*%x)*exp(-%x/180)",
    "10*sin(PI/90*%x)+5*sin(PI/30*%x)+10*cos(PI/40*%x)",
    "5*sin(PI/(320/4)*%x)*4*sin(PI/(320/8)*%x)",
};

unsigned Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

void Generate(benchmark::State& state, const char* formula, Engine engine) {
    Tcalc calc;
    for (auto _ : state) {
        SineTable t = GenerateFormula(calc, kCount, formula, {}, engine);
        benchmark::DoNotOptimize(t.values.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// The initial formula written out by hand on the same instructions, with
// nothing checked: what one thread cannot beat.
void HandLoop(benchmark::State& state) {
    const Extended c1 = kPi / 90, c2 = kPi / 30;
    std::vector<std::int16_t> out(kSamples);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kSamples; ++i) {
            const Extended x = i;
            const Extended v = 10 * x87::FSin(c1 * x) + 5 * x87::FCos(c2 * x) + 15;
            out[i] = static_cast<std::int16_t>(static_cast<std::int64_t>(x87::FRndInt(v)));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void Muparser(benchmark::State& state) {
    mu::Parser p;
    double x = 0;
    p.DefineVar("x", &x);
    p.SetExpr("10*sin(_pi/90*x)+5*cos(_pi/30*x)+15");
    std::vector<std::int16_t> out(kSamples);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kSamples; ++i) {
            x = i;
            out[i] = static_cast<std::int16_t>(std::nearbyint(p.Eval()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}

// Where threads start to pay: the initial formula at small sizes, one thread
// against every core.
void Small(benchmark::State& state, unsigned threads) {
    Tcalc calc;
    const std::string count = std::to_string(state.range(0));
    for (auto _ : state) {
        SineTable t = GenerateFormula(calc, count, kListFormulas[0], {}, Engine{Engine::Path::Compiled, threads});
        benchmark::DoNotOptimize(t.values.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::string Name(const char* kind, std::size_t formula) {
    return std::string("formula/") + kind + "/" + std::to_string(formula + 1);
}

const bool registered = [] {
    for (std::size_t f = 0; f < kListFormulas.size(); ++f) {
        const char* formula = kListFormulas[f];
        benchmark::RegisterBenchmark(Name("text", f).c_str(), Generate, formula,
                                     Engine{Engine::Path::Text, 1})
            ->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
        benchmark::RegisterBenchmark(Name("compiled-1-thread", f).c_str(), Generate, formula,
                                     Engine{Engine::Path::Compiled, 1})
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        benchmark::RegisterBenchmark(Name("compiled-all-cores", f).c_str(), Generate, formula,
                                     Engine{Engine::Path::Compiled, Cores()})
            ->Unit(benchmark::kMillisecond)->UseRealTime();
        constexpr double kNone = std::numeric_limits<double>::max();
        Expect({"formula " + std::to_string(f + 1) + ": text / compiled, one thread",
                Name("text", f) + "/iterations:1/real_time", Name("compiled-1-thread", f) + "/real_time", f == 0 ? 12.0 : 0.0, kNone,
                f == 0 ? "formula/hand-written-x87/1/real_time" : ""});
        Expect({"formula " + std::to_string(f + 1) + ": one thread / all " + std::to_string(Cores()) + " cores",
                Name("compiled-1-thread", f) + "/real_time", Name("compiled-all-cores", f) + "/real_time",
                0.6 * Cores(), kNone});
    }
    for (unsigned threads : {1u, Cores()})
        benchmark::RegisterBenchmark(("formula/small/" + std::to_string(threads) + "-threads").c_str(), Small, threads)
            ->RangeMultiplier(4)->Range(1024, 262144)->Unit(benchmark::kMicrosecond)->UseRealTime();
    benchmark::RegisterBenchmark("formula/hand-written-x87/1", HandLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("formula/muparser-double/1", Muparser)->Unit(benchmark::kMillisecond)->UseRealTime();
    Expect({"formula 1: compiled, one thread / hand-written x87 loop", Name("compiled-1-thread", 0) + "/real_time",
            "formula/hand-written-x87/1/real_time", 0, 1.3});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
