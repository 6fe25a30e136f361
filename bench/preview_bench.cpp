// The plot and one animation tick, drawn into the window's own canvas.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "bench/application.h"
#include "bench/ratios.h"
#include "ui/plot.h"

namespace kestravo::bench {

namespace {

std::vector<std::int16_t> Wave(std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(std::lround(30 * std::sin(i / 20.0)));
    return v;
}

// The plot at the window's initial size.
void DrawTable(benchmark::State& state) {
    EnsureApplication();
    Plot plot;
    plot.resize(566, 190);
    const auto values = Wave(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) plot.DrawTable(values);
}

void Tick(benchmark::State& state) {
    EnsureApplication();
    Plot plot;
    plot.resize(566, 190);
    const auto values = Wave(320);
    std::int32_t offset = 0;
    for (auto _ : state) {
        plot.DrawFrame(values, offset);
        offset = offset % 320 + 1;
    }
}

const bool registered = [] {
    benchmark::RegisterBenchmark("preview/DrawTable", DrawTable)
        ->Arg(600)
        ->Arg(10000000)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("preview/Timer1Timer-tick/320", Tick)->Unit(benchmark::kMicrosecond);
    Expect(
        {"DrawTable: ten million samples / six hundred", "preview/DrawTable/10000000", "preview/DrawTable/600", 1.5});
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
