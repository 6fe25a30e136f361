// A table's report against the table's own computation, both on one thread:
// sine mode with the initial fields but the count; and the report of a
// prime count near 2^20, which the transform cannot split, against that of
// 2^20.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/ratios.h"
#include "evaluator/calc.h"
#include "report/figures.h"
#include "table/generate.h"

namespace kestravo::bench {

namespace {

constexpr std::int32_t kLarge = 1 << 24;
constexpr std::int32_t kPowerOfTwo = 1 << 20;
constexpr std::int32_t kPrime = 1048573;  // the largest prime below 2^20

const Engine kOneThread{Backend::Native, 1};

SineFields Fields(std::int32_t n) {
    SineFields fields;
    fields.values = std::to_string(n);
    return fields;
}

void Table(benchmark::State& state, std::int32_t n) {
    Tcalc calc;
    const SineFields fields = Fields(n);
    for (auto _ : state) {
        SineTable table;
        GenerateSineInto(table, calc, fields, {}, kOneThread, {});
        benchmark::DoNotOptimize(table.values.data());
    }
    state.counters["samples"] = n;
}

// The whole report: the table with its unrounded values, then its figures.
void Report(benchmark::State& state, std::int32_t n) {
    Tcalc calc;
    const SineFields fields = Fields(n);
    for (auto _ : state) {
        SineTable table;
        UnroundedValues unrounded;
        GenerateSineInto(table, calc, fields, {}, kOneThread, {}, &unrounded);
        const report::Figures figures =
            report::Measure(report::StoredValues(table), {unrounded.data(), unrounded.size()});
        benchmark::DoNotOptimize(figures.spectrum);
    }
    state.counters["samples"] = n;
}

std::string Real(const std::string& name) { return name + "/real_time"; }

void Register(const std::string& name, auto function, std::int32_t n) {
    benchmark::RegisterBenchmark(name.c_str(), function, n)->Unit(benchmark::kMillisecond)->UseRealTime();
}

const bool registered = [] {
    const std::string table = "report/table-1-thread/" + std::to_string(kLarge);
    const std::string large = "report/report-1-thread/" + std::to_string(kLarge);
    const std::string power = "report/report-1-thread/" + std::to_string(kPowerOfTwo);
    const std::string prime = "report/report-1-thread/" + std::to_string(kPrime);
    Register(table, Table, kLarge);
    Register(large, Report, kLarge);
    Register(power, Report, kPowerOfTwo);
    Register(prime, Report, kPrime);
    Expect({"report of 2^24 sine samples, one thread / the table alone", Real(large), Real(table), 3});
    Expect({"report at the prime 1048573 / at 2^20", Real(prime), Real(power), 10});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
