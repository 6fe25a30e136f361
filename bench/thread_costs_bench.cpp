// What threads cost here, each against the figure the thread planner
// reckons with (table/thread_costs.h): the caller's loss in starting a
// thread, the wait until it works, a thread's start by another that has
// just begun, and joining. Measured in this process, which has had threads
// before, so that each is expected below its figure, which is a fresh
// process's.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "bench/ratios.h"
#include "table/placed_thread.h"
#include "table/thread_costs.h"

namespace kestravo::bench {

namespace {

using Clock = std::chrono::steady_clock;

double Ns(Clock::duration d) { return std::chrono::duration<double, std::nano>(d).count(); }

// Which of a start's costs an iteration times.
enum class Part { CallerStart, FirstBegins, NextBegins, Join };

void Costs(benchmark::State& state, Part part, double figure_ns) {
    const std::vector<int> cpus = SpareCpus();
    const int cpu = cpus.empty() ? -1 : cpus.front();
    const int next_cpu = cpus.size() > 1 ? cpus[1] : -1;
    double total = 0;
    for (auto _ : state) {
        std::atomic<Clock::rep> began{0};
        const Clock::time_point asked = Clock::now();
        double ns = 0;
        if (part == Part::NextBegins) {
            // A thread just begun starts the next, as the first helper does.
            std::atomic<Clock::rep> next_asked{0};
            PlacedThread first(cpu, [&] {
                next_asked = Clock::now().time_since_epoch().count();
                PlacedThread next(next_cpu, [&] { began = Clock::now().time_since_epoch().count(); });
            });
            first.join();
            ns = static_cast<double>(began - next_asked) * Ns(Clock::duration(1));
        } else {
            PlacedThread t(cpu, [&] { began = Clock::now().time_since_epoch().count(); });
            const Clock::time_point returned = Clock::now();
            while (began == 0) {}
            const Clock::time_point joining = Clock::now();
            t.join();
            const Clock::time_point joined = Clock::now();
            switch (part) {
            case Part::CallerStart: ns = Ns(returned - asked); break;
            case Part::FirstBegins: ns = Ns(Clock::duration(began.load())) - Ns(asked.time_since_epoch()); break;
            case Part::Join: ns = Ns(joined - joining); break;
            case Part::NextBegins: break;
            }
        }
        state.SetIterationTime(ns / 1e9);
        total += ns;
    }
    state.counters["against_figure"] = total / static_cast<double>(state.iterations()) / figure_ns;
}

const bool registered = [] {
    using namespace thread_costs;
    const struct {
        const char* name;
        Part part;
        double figure_ns;
    } parts[] = {
        {"caller-start", Part::CallerStart, kCallerStartNs},
        {"first-begins", Part::FirstBegins, kFirstBeginsNs},
        {"next-begins", Part::NextBegins, kNextBeginsNs},
        {"join", Part::Join, kJoinNs},
    };
    for (const auto& p : parts) {
        const std::string name = std::string("thread-costs/") + p.name;
        benchmark::RegisterBenchmark(name.c_str(), Costs, p.part, p.figure_ns)
            ->Unit(benchmark::kMicrosecond)
            ->UseManualTime();
        Expect({std::string("a thread's cost, ") + p.name + ": measured / the planner's figure", name + "/manual_time",
                "", 0, "against_figure"});
    }
    return true;
}();

}  // namespace

}  // namespace kestravo::bench
