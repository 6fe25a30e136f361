// Formula mode: the text read per sample, the compiled program run natively
// and by its interpreter, on one thread and on every core, against the
// hand-written loop (the limit) and a double-precision parser that also
// compiles once.

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <cmath>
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
// The text path is slow enough that a tenth of the samples give it as many
// iterations as the others.
constexpr std::int32_t kText = 100000;

void Generate(benchmark::State& state, const char* formula, Engine engine, std::int32_t n) {
    Tcalc calc;
    const std::string count = std::to_string(n);
    for (auto _ : state) {
        SineTable t = GenerateFormula(count, formula, {}, engine);
        benchmark::DoNotOptimize(t.values.data());
    }
    state.counters["samples"] = n;
}

void Tight(benchmark::State& state, std::size_t formula, unsigned threads, std::int32_t n) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(n));
    for (auto _ : state) {
        if (threads == 1)
            tight::ListFormula(formula, 0, n, out.data());
        else
            tight::OnThreads(threads, n,
                             [&](std::int32_t b, std::int32_t e) { tight::ListFormula(formula, b, e, out.data()); });
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = n;
}

void Muparser(benchmark::State& state) {
    mu::Parser p;
    double x = 0;
    p.DefineVar("x", &x);
    p.SetExpr("10*sin(_pi/90*x)+5*cos(_pi/30*x)+15");
    std::vector<std::int16_t> out(kOneThread);
    for (auto _ : state) {
        for (std::int32_t i = 0; i < kOneThread; ++i) {
            x = i;
            out[i] = static_cast<std::int16_t>(std::nearbyint(p.Eval()));
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["samples"] = kOneThread;
}

// Where threads start to pay: the initial formula at small sizes, one thread
// against every core.
void Small(benchmark::State& state, unsigned threads) {
    Tcalc calc;
    const std::string count = std::to_string(state.range(0));
    for (auto _ : state) {
        SineTable t = GenerateFormula(count, kFormulaList[0], {}, Engine{Backend::Native, threads});
        benchmark::DoNotOptimize(t.values.data());
    }
    state.counters["samples"] = static_cast<double>(state.range(0));
}

std::string Name(const std::string& kind, std::size_t formula, std::int32_t n) {
    return "formula/" + kind + "/" + std::to_string(formula + 1) + "/" + Count(n);
}

std::string Real(const std::string& name) { return name + "/real_time"; }

void Register(const std::string& name, auto function, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), function, args...)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool registered = [] {
    const unsigned cores = AvailableCpus();
    const std::string all = std::to_string(cores) + " cores";
    for (std::size_t f = 0; f < std::size(kFormulaList); ++f) {
        const char* formula = kFormulaList[f];
        const std::string text = Name("text", f, kText);
        const std::string compiled = Name("compiled-1-thread", f, kOneThread);
        const std::string interpreted = Name("interpreted-1-thread", f, kOneThread);
        const std::string cores_name = Name("compiled-all-cores", f, kAllCores);
        Register(text, Generate, formula, Engine{Backend::Text, 1}, kText);
        Register(compiled, Generate, formula, Engine{Backend::Native, 1}, kOneThread);
        Register(interpreted, Generate, formula, Engine{Backend::Interpreter, 1}, kOneThread);
        Register(cores_name, Generate, formula, Engine{Backend::Native, cores}, kAllCores);
        const std::string which = "formula " + std::to_string(f + 1) + ": ";
        Expect({which + "text / compiled, a sample, one thread", Real(text), Real(compiled)});
        Expect({which + "interpreted / compiled, one thread", Real(interpreted), Real(compiled)});
        Expect({which + "compiled, a sample: all " + all + " / one thread", Real(cores_name), Real(compiled)});
        const std::string tight = Name("tight-1-thread", f, kOneThread);
        Register(tight, Tight, f, 1u, kOneThread);
        Expect({which + "compiled, one thread / tight loop", Real(compiled), Real(tight), 1.15});
    }
    const std::string tight_all = "formula/tight-all-cores/1/" + Count(kAllCores);
    Register(tight_all, Tight, std::size_t{0}, cores, kAllCores);
    Register("formula/muparser-double/1/" + Count(kOneThread), Muparser);
    for (unsigned threads : {1u, cores})
        benchmark::RegisterBenchmark(("formula/small/" + std::to_string(threads) + "-threads").c_str(), Small, threads)
            ->RangeMultiplier(8)
            ->Range(1024, 262144)
            ->Unit(benchmark::kMicrosecond)
            ->UseRealTime();
    Expect({"formula 1: compiled, all " + all + " / tight loop, all cores",
            Real(Name("compiled-all-cores", 0, kAllCores)), Real(tight_all)});
    Expect({"formula 1: double-precision parser / compiled, one thread",
            Real("formula/muparser-double/1/" + Count(kOneThread)), Real(Name("compiled-1-thread", 0, kOneThread))});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
